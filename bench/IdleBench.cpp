// The program's wake-ups while it has nothing to do after a reading, measured on the real program
// on a private desktop: Xvfb with tint2's tray (the icon on), a private PulseAudio server, its own
// session and accessibility buses and our Qt window to read. One reading through the developer
// trigger; from 5 s after it ended, the voluntary context switches of all the program's threads
// over 30 s, with the player panel hidden and no window open. The goal: at most 1 per second.
// The figure is checked after the run; the program fails when it is missed.

#include "AtSpiTestSession.h"
#include "ChildProcess.h"
#include "PulseAudioServer.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace sayloft::test {
namespace {

constexpr double kGoal = 1.0; // wake-ups per second
constexpr int kSettleSeconds = 5;
constexpr int kMeasuredSeconds = 30;

double g_wakeups = -1;

// Voluntary context switches of each thread of a process so far, by thread id: each is a thread
// that went to sleep, to be woken again. With each thread's name.
std::map<QString, std::pair<std::string, long long>> voluntarySwitches(qint64 pid)
{
    std::map<QString, std::pair<std::string, long long>> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status((tasks + "/" + task + "/status").toStdString());
        auto& [name, switches] = threads[task];
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:")) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.starts_with("voluntary_ctxt_switches:")) {
                switches = std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return threads;
}

// The wake-ups between two counts, in all, and the threads that had any, on standard error.
long long wakeupsBetween(const std::map<QString, std::pair<std::string, long long>>& before,
    const std::map<QString, std::pair<std::string, long long>>& after)
{
    long long total = 0;
    for (const auto& [task, now] : after) {
        const auto then = before.find(task);
        const long long woken = now.second - (then == before.end() ? 0 : then->second.second);
        total += woken;
        if (woken > 0) {
            std::fprintf(stderr, "bench_idle: thread %s woke %lld times\n", now.first.c_str(), woken);
        }
    }
    return total;
}

bool logHolds(const ChildProcess& program, const std::string& text)
{
    return fileContents(program.logFile()).find(text) != std::string::npos;
}

void BM_IdleWakeupsAfterAReading(benchmark::State& state)
{
    PulseAudioServer sound;
    AtSpiTestSession accessibility;
    if (!sound.isRunning() || !accessibility.error().isEmpty()) {
        state.SkipWithError("no sound server or accessibility bus");
        return;
    }
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
           << QVariant::fromValue(QDBusVariant(QVariant(true)));
    QDBusConnection::sessionBus().call(enable, QDBus::Block, 5000);
    auto window = accessibility.startQtWindow();
    const auto point = window ? window->pointAt(QStringLiteral("textEdit"), 9) : std::nullopt;
    ChildProcess::Options panelOptions;
    panelOptions.arguments = { "-c", "/etc/xdg/tint2/tint2rc" };
    ChildProcess panel("tint2", panelOptions);
    TestDisplay screen(std::getenv("DISPLAY"));
    if (!point || !panel.error().empty()) {
        state.SkipWithError("the window to read or the tray host did not start");
        return;
    }

    // A user who finished the setup, with the developer trigger on.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(".config/sayloft"));
    QFile settings(home.filePath(".config/sayloft/com.sayloft.app.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(R"({"setupDone": true, "devRemoteTrigger": true})");
    settings.close();
    QDir().mkpath(home.filePath("run"));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ChildProcess::Options options;
    options.environment = sayloft::test::environmentWithout({ "QT_QPA_PLATFORM=", "HOME=", "XDG_" });
    for (const auto& [name, below] : { std::pair { "HOME", "" }, { "XDG_CONFIG_HOME", "/.config" },
             { "XDG_DATA_HOME", "/.local/share" }, { "XDG_RUNTIME_DIR", "/run" } }) {
        options.environment->push_back(std::string(name) + "=" + home.path().toStdString() + below);
    }
    options.environment->push_back("PULSE_SERVER=unix:" + (sound.runtimeDir() / "pulse" / "native").string());
    options.logFile = home.filePath("sayloft.log").toStdString();

    for (auto _ : state) {
        ChildProcess program(SAYLOFT_EXECUTABLE, options);
        // Started, and its icon in the tray (a host that comes late makes the icon late).
        if (!QTest::qWaitFor(
                [&] { return logHolds(program, "launched:") && screen.trayIconOf(program.pid()); }, 60000)) {
            state.SkipWithError("the program or its tray icon did not come");
            return;
        }
        QDBusMessage read = QDBusMessage::createSignal(
            QStringLiteral("/com/sayloft/app"), QStringLiteral("com.sayloft.app"), QStringLiteral("devActivate"));
        read << QStringLiteral("%1,%2").arg(point->x).arg(point->y);
        QDBusConnection::sessionBus().send(read);
        if (!QTest::qWaitFor([&] { return logHolds(program, "session: Finished"); }, 60000)) {
            state.SkipWithError(("the reading did not end:\n" + fileContents(program.logFile())).c_str());
            return;
        }
        QTest::qWait(kSettleSeconds * 1000);
        const auto before = voluntarySwitches(program.pid());
        QTest::qWait(kMeasuredSeconds * 1000);
        g_wakeups = double(wakeupsBetween(before, voluntarySwitches(program.pid()))) / kMeasuredSeconds;
        state.counters["wakeups_per_second"] = g_wakeups;
        program.stop();
    }
}
BENCHMARK(BM_IdleWakeupsAfterAReading)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace sayloft::test

int main(int argc, char** argv)
{
    using namespace sayloft::test;
    if (!runUnderPrivateSessionBus(argc, argv, "SAYLOFT_IDLE_BENCH_SESSION"))
        return 1;
    prepareTestEnvironment();
    XvfbServer server("1280x800x24");
    if (!server.becomeDisplay("bench_idle")) {
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_wakeups < 0 || g_wakeups > kGoal) {
        std::fprintf(stderr, "bench_idle: %.2f wake-ups per second idle, the goal is at most %.1f\n", g_wakeups, kGoal);
        return 1;
    }
    return 0;
}
