// One poll tick of the setup guide on the main thread, against at-spi2-core's bus launcher on a
// private session bus: with the launcher answering, and with it hung (stopped with SIGSTOP), where a
// tick must still take well under a millisecond because it never waits for the bus. Between ticks
// (not timed) the event loop runs briefly so that answers and time-outs are delivered.
// Runs itself under dbus-run-session when no private bus was given.
#include "AtSpiTestSession.h"
#include "TestEnvironment.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "defaults/FakeDefaults.h"
#include "forms/OnboardingView.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "log/FakeLogger.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "workspace/FakeWorkspace.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace sayloft {
namespace {

struct Setup
{
    std::unique_ptr<test::TestProgram> launcher;
    AtSpiAccessibilityPermission permission { [] { return false; } };
    FakeDefaults defaults;
    ReadingSettings settings { defaults };
    FakeWindowCapture capture;
    FakeWorkspace workspace;
    FakeLogger logger;
    FakeGlobalHotkeys keyboard;
    KeyNames keyNames { keyboard };
    std::unique_ptr<OnboardingView> view;
};

std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

void letAnswersIn()
{
    QThread::usleep(200);
    QCoreApplication::processEvents();
}

void runTicks(benchmark::State& state)
{
    OnboardingView& view = *sharedSetup()->view;
    for (auto _ : state) {
        view.poll();
        state.PauseTiming();
        letAnswersIn();
        state.ResumeTiming();
    }
}

void BM_PollTickAnsweringBus(benchmark::State& state)
{
    runTicks(state);
}
BENCHMARK(BM_PollTickAnsweringBus)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PollTickHungBus(benchmark::State& state)
{
    const auto pid = static_cast<pid_t>(sharedSetup()->launcher->pid());
    ::kill(pid, SIGSTOP);
    runTicks(state);
    ::kill(pid, SIGCONT);
}
BENCHMARK(BM_PollTickHungBus)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    if (!sayloft::test::runUnderPrivateSessionBus(argc, argv, "SAYLOFT_FORMS_BENCH_SESSION"))
        return 1;
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    auto& s = sayloft::sharedSetup();
    s = std::make_unique<sayloft::Setup>();
    s->launcher = std::make_unique<sayloft::test::TestProgram>(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
        QStringList { QStringLiteral("--launch-immediately") }, QProcessEnvironment::systemEnvironment(), false);
    const bool up = sayloft::test::AtSpiTestSession::waitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
    });
    if (!up) {
        std::fprintf(stderr, "bench_forms: the accessibility bus launcher did not start\n");
        return 1;
    }
    s->view = std::make_unique<sayloft::OnboardingView>(s->settings,
        sayloft::OnboardingView::Services { s->permission, s->capture, s->workspace, s->logger, s->keyNames, {} },
        [] {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.reset();
    return 0;
}
