#include "Clock.h"
#include "HotkeyCombo.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "hotkeys/X11GlobalHotkeys.h"
#include "settings/HotkeyManager.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sayloft {
namespace {

// The hold key (never held back by the repeat guard) registered through the manager, and a
// second connection that types it with XTEST, as the keyboard would.
struct Setup
{
    Setup()
    {
        manager.registerSlot(
            HotkeySlot::HoldKey, HotkeyCombo { 50, 0, "`" }, [this](double) { ran(); }, [this](double) { ran(); });
    }
    ~Setup()
    {
        if (injector)
            XCloseDisplay(injector);
    }

    void ran()
    {
        done = true;
        if (loop)
            loop->quit();
    }

    // Sends the key event and runs the event loop until the action has run (at most 2 s); the
    // seconds that took, or a negative number when it never ran.
    double typeAndWait(bool press)
    {
        QEventLoop wait;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        bound.start(2000);
        loop = &wait;
        done = false;
        const auto start = std::chrono::steady_clock::now();
        XTestFakeKeyEvent(injector, keycode, press ? True : False, CurrentTime);
        XFlush(injector);
        if (!done)
            wait.exec();
        const auto end = std::chrono::steady_clock::now();
        loop = nullptr;
        return done ? std::chrono::duration<double>(end - start).count() : -1.0;
    }

    Display* injector = XOpenDisplay(nullptr);
    unsigned int keycode = injector ? XKeysymToKeycode(injector, XK_grave) : 0;
    SteadyClock clock;
    X11GlobalHotkeys hotkeys;
    HotkeyManager manager { hotkeys, clock };
    QEventLoop* loop = nullptr;
    bool done = false;
};

// From a key press injected on another connection to the hold key's action running on the main
// thread, through the server, the socket notifier and the manager.
void BM_KeyToAction(benchmark::State& state)
{
    Setup s;
    if (!s.injector || !s.keycode) {
        state.SkipWithError("no test display");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const double seconds = s.typeAndWait(true);
        if (seconds < 0 || s.typeAndWait(false) < 0) {
            state.SkipWithError("the key never reached the action");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1000.0;
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1000.0;
}
BENCHMARK(BM_KeyToAction)->UseManualTime()->Unit(benchmark::kMicrosecond);

// How often the main thread wakes while keys are registered and none is pressed: the X
// connection should add nothing to the one timer that ends the wait.
void BM_IdleWakeups(benchmark::State& state)
{
    Setup s;
    int wakeups = 0;
    for (auto _ : state) {
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        const auto connection = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
        idle.exec();
        QObject::disconnect(connection);
    }
    state.counters["wakeups_per_s"] = double(wakeups) / double(state.iterations());
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("640x480x24");
    if (!server.becomeDisplay("bench_hotkeys")) {
        return 1;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
