// The dashboard's two costs a user feels:
// - one snapshot of the real program, from start to exit (the goal: at most 0.5 s above the half
//   second the views are given to settle), without a display or a session bus, as ./dev snapshots
//   runs it;
// - a page switch in the open window, offscreen: the old page deleted, the new one built, laid
//   out and painted once (the goal: under 16 ms with the frame's placeholder pages, under 50 ms
//   with the real pages).
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "dashboard/DashboardNav.h"
#include "dashboard/DashboardTestContext.h"
#include "dashboard/DashboardView.h"

#include <QApplication>
#include <QLayout>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sayloft {
namespace {

using WallClock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_Snapshot(benchmark::State& state)
{
    QTemporaryDir home;
    const std::string root = home.path().toStdString();
    const std::string out = root + "/dashboard.png";
    std::vector<double> times;
    for (auto _ : state) {
        test::ChildProcess::Options options;
        options.arguments = { "--snapshot-dashboard", out, "--page", "Settings" };
        options.environment = std::vector<std::string> {
            "HOME=" + root,
            "XDG_CONFIG_HOME=" + root + "/config",
            "XDG_DATA_HOME=" + root + "/data",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "LC_ALL=C.UTF-8",
        };
        const auto start = WallClock::now();
        test::ChildProcess child(SAYLOFT_EXECUTABLE, options);
        const bool ended = child.waitForFinished(30000);
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        child.stop();
        if (!ended || child.exitStatus() != 0) {
            state.SkipWithError("the snapshot failed");
            return;
        }
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["snapshot_median_s"] = median(times);
    state.counters["over_settle_s"] = median(times) - 0.5;
}
BENCHMARK(BM_Snapshot)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PageSwitch(benchmark::State& state)
{
    test::DashboardTestContext rig;
    DashboardView view(rig.context());
    view.resize(1120, 760);
    view.show();
    QCoreApplication::processEvents();
    std::size_t next = 1;
    std::vector<double> times;
    for (auto _ : state) {
        const DashboardNav::Page page = DashboardNav::kAllPages[next];
        next = (next + 1) % DashboardNav::kAllPages.size();
        const auto start = WallClock::now();
        rig.nav.setPage(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.layout()->activate();
        view.repaint();
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["switch_median_ms"] = median(times);
}
BENCHMARK(BM_PageSwitch)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft
