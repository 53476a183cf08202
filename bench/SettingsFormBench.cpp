// The Settings page's form, offscreen on the coordinator's doubles:
// - one poll tick's main-thread time while the accessibility bus hangs (every trust check takes the
//   real check's whole time-out; the goal: at most 1 ms a tick);
// - building and laying out the form with 200 excluded applications and 50 diagnostic records
//   (the goal: under 50 ms).
#include "PortsWith.h"
#include "Stopwatch.h"
#include "TestEnvironment.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "coordinator/CoordinatorHarness.h"
#include "forms/SettingsView.h"
#include "login/FakeLoginItem.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace sayloft {
namespace {

// A trust check on a bus that never answers: a direct question waits out the real check's
// time-out, and a refresh never gets its answer.
class HungPermission final : public AccessibilityPermission
{
public:
    bool isEnabled() const override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(AtSpiAccessibilityPermission::kTimeoutMs));
        return false;
    }
    bool lastKnownEnabled() const override { return false; }
    void refresh() override { }
    void prompt() override { }
};

struct FormRig
{
    explicit FormRig(AccessibilityPermission* permission = nullptr)
    {
        h.start();
        ports = std::make_unique<CoordinatorPorts>(test::portsWith(h.ports(), nullptr, permission));
    }
    SettingsServices services()
    {
        return SettingsServices { h.coordinator(), h.settings(), *ports, &login, true, {}, {}, {} };
    }

    test::CoordinatorHarness h;
    std::unique_ptr<CoordinatorPorts> ports;
    FakeLoginItem login;
};

void BM_PollTickWithHungBus(benchmark::State& state)
{
    HungPermission hung;
    FormRig rig(&hung);
    SettingsView view(rig.services());
    view.show();
    for (auto _ : state) {
        view.pollTick();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PollTickWithHungBus)->Unit(benchmark::kMicrosecond);

void BM_BuildSettingsPage(benchmark::State& state)
{
    FormRig rig;
    std::vector<std::string> exclusions;
    for (int i = 0; i < 200; ++i) {
        exclusions.push_back("org.example.App" + std::to_string(i));
    }
    rig.h.settings().setExclusions(std::move(exclusions));
    rig.h.settings().setDiagnosticsEnabled(true);
    for (int i = 0; i < 50; ++i) {
        const Stopwatch watch(rig.h.clock);
        rig.h.coordinator().record("spoken", nullptr, watch, std::string("org.example.App"));
    }
    for (auto _ : state) {
        SettingsView view(rig.services());
        view.resize(SettingsView::kIdealWidth, SettingsView::kIdealHeight);
        view.show();
        view.grab(QRect(0, 0, 1, 1)); // lays the form out and paints it once
    }
}
BENCHMARK(BM_BuildSettingsPage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft
