// The tray application's start and idle cost, measured on the real program on a private X server and
// session bus:
// - start to the launch line, against a bare Qt program that shows one tray icon started in turn
//   with it (the goal: at most 1.5 times as long, medians of 10), on a quiet computer and beside one
//   busy process per core; with each program's main-thread CPU time up to that line, which other work
//   on the computer moves far less than the time on the clock;
// - CPU time over 10 s of idling with no window open (the goal: at most 0.1 %).
// Also the tray menu's rebuild, which runs after every change.
#include "BusyProcesses.h"
#include "ChildProcess.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "shell/StatusMenu.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sayloft::test::ChildProcess;

// A session bus as a desktop has one, shared by every start: each program pays for its calls on
// the bus (the tray watcher it asks for, the accessibility bus) as it does at log-in.
const std::string& sessionBus()
{
    static sayloft::test::PrivateBus bus;
    return bus.address();
}

// The environment of a fresh user on `display` and the session bus, without a Qt platform so that
// X11 is chosen.
std::vector<std::string> freshUser(const std::string& display, const QTemporaryDir& home)
{
    std::vector<std::string> environment = sayloft::test::environmentWithout(
        { "QT_QPA_PLATFORM=", "DISPLAY=", "HOME=", "XDG_", "DBUS_SESSION_BUS_ADDRESS=" });
    const std::string root = home.path().toStdString();
    environment.push_back("DISPLAY=" + display);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus());
    environment.push_back("HOME=" + root);
    environment.push_back("XDG_CONFIG_HOME=" + root + "/config");
    environment.push_back("XDG_DATA_HOME=" + root + "/data");
    environment.push_back("XDG_RUNTIME_DIR=" + root + "/run");
    return environment;
}

// `program` started for a fresh user on `display` through a shell that joins its error output to
// its output, and followed until its first line holding "launched". It stops when this goes.
class Launch
{
public:
    Launch(const std::string& display, const std::string& program)
    {
        mkdir((m_home.path().toStdString() + "/run").c_str(), 0700);
        ChildProcess::Options options;
        // The program says it launched among its notices, which it prints only when asked to.
        options.arguments = { "-c", "exec \"$0\" --verbose 2>&1", program };
        options.environment = freshUser(display, m_home);
        options.readsOutput = true;
        const auto start = std::chrono::steady_clock::now();
        m_process = std::make_unique<ChildProcess>("sh", options);
        while (const auto line = m_process->readLine(30000)) {
            if (line->find("launched") != std::string::npos) {
                m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                m_mainThreadCpuSeconds = mainThreadCpuSeconds(m_process->pid());
                break;
            }
        }
    }

    // Seconds from the start to the launch line; negative when none came.
    double seconds() const { return m_seconds; }
    // CPU seconds the program's main thread ran until the launch line (the shell's exec included);
    // negative when unknown.
    double mainThreadCpuSeconds() const { return m_mainThreadCpuSeconds; }
    pid_t pid() const { return m_process->pid(); }

private:
    // The shell execs the program, so its first thread is the program's main thread. The scheduler's
    // own count, in nanoseconds, where the kernel keeps one.
    static double mainThreadCpuSeconds(pid_t pid)
    {
        std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
        double nanoseconds = -1;
        file >> nanoseconds;
        return file ? nanoseconds / 1e9 : -1;
    }

    QTemporaryDir m_home;
    std::unique_ptr<ChildProcess> m_process;
    double m_seconds = -1;
    double m_mainThreadCpuSeconds = -1;
};

const std::string& display()
{
    static sayloft::test::XvfbServer server("1280x800x24");
    return server.displayName();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool isNegative(double value)
{
    return value < 0;
}

// The load average of the last minute, as `uptime` shows it: other work on the computer moves
// these figures.
double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

// Ten starts of each program, in turn (the program, then the bare tray), so that both meet the same
// load; each start measured alone, and told by their medians and the program's median over the
// tray's.
constexpr int kStarts = 10;

void BM_StartToLaunchLine(benchmark::State& state, bool busy)
{
    if (display().empty() || sessionBus().empty()) {
        state.SkipWithError("no Xvfb or no session bus");
        return;
    }
    const sayloft::bench::BusyProcesses load(busy);
    for (auto _ : state) {
        std::vector<double> program;
        std::vector<double> tray;
        std::vector<double> programCpu;
        std::vector<double> trayCpu;
        for (int i = 0; i < kStarts; ++i) {
            // Each program ends before the next starts.
            {
                const Launch launch(display(), SAYLOFT_EXECUTABLE);
                program.push_back(launch.seconds());
                programCpu.push_back(launch.mainThreadCpuSeconds());
            }
            {
                const Launch launch(display(), TRAY_ONLY_EXECUTABLE);
                tray.push_back(launch.seconds());
                trayCpu.push_back(launch.mainThreadCpuSeconds());
            }
            if (program.back() < 0 || tray.back() < 0) {
                state.SkipWithError("no launch line");
                return;
            }
        }
        state.SetIterationTime(median(program));
        state.counters["sayloft_ms"] = median(program) * 1000;
        state.counters["bare_qt_tray_ms"] = median(tray) * 1000;
        state.counters["ratio"] = median(program) / median(tray);
        if (std::ranges::none_of(programCpu, isNegative) && std::ranges::none_of(trayCpu, isNegative)) {
            state.counters["sayloft_main_cpu_ms"] = median(programCpu) * 1000;
            state.counters["bare_qt_tray_main_cpu_ms"] = median(trayCpu) * 1000;
            state.counters["main_cpu_ratio"] = median(programCpu) / median(trayCpu);
        }
        state.counters["load_1min"] = loadAverage();
    }
}
BENCHMARK_CAPTURE(BM_StartToLaunchLine, quiet, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToLaunchLine, busy, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU seconds the process has used, from /proc.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stol(field);
        }
    }
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

void BM_IdleCpu(benchmark::State& state)
{
    if (display().empty() || sessionBus().empty()) {
        state.SkipWithError("no Xvfb or no session bus");
        return;
    }
    for (auto _ : state) {
        const Launch process(display(), SAYLOFT_EXECUTABLE);
        // The start's own work settles first; then ten seconds of nothing to do.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double before = cpuSeconds(process.pid());
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = cpuSeconds(process.pid()) - before;
        state.counters["cpu_percent"] = used / 10.0 * 100.0;
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BuildStatusMenu(benchmark::State& state)
{
    sayloft::StatusMenuInputs in;
    in.readHotkey = { 15, 768, "⇧⌘R" };
    in.preferredLanguages = { "en-US" };
    for (int i = 0; i < 100; ++i) {
        in.voices.push_back({ "voice" + std::to_string(i), "Voice", i % 2 ? "en-US" : "de", "Default" });
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sayloft::buildStatusMenu(in));
    }
}
BENCHMARK(BM_BuildStatusMenu);

} // namespace

BENCHMARK_MAIN();
