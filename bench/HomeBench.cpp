// The Home page offscreen: building it with 200 listens, 20 saved highlights and a 30-day chart up
// to its first paint, first with empty icon and formatter caches and then again with the caches the
// first build filled; and one repaint of the chart after the pointer moves to another bar.
#include "dashboard/DashboardTestContext.h"
#include "dashboard/home/ChartBars.h"
#include "dashboard/home/ChartRange.h"
#include "dashboard/home/HomeHero.h"
#include "dashboard/home/HomePage.h"
#include "dashboard/home/ListeningChart.h"
#include "ui/AppIconCache.h"
#include "ui/Format.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace sayloft {
namespace {

using WallClock = std::chrono::steady_clock;

double millisecondsSince(WallClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The dashboard tests' context (the coordinator on its test doubles) with its stores filled like a
// busy user's: 200 listens in eight applications over the last days, 20 saved highlights, a month
// of daily words, the chart on 30 days.
struct HomeRig
{
    test::DashboardTestContext t;

    HomeRig()
    {
        ChartRange::write(t.h.defaults, ChartRange::kMonthDays);
        const char16_t* apps[][2] = { { u"Firefox", u"firefox-esr" }, { u"Chromium", u"chromium" },
            { u"Text Editor", u"org.gnome.TextEditor" }, { u"Mousepad", u"org.xfce.mousepad" },
            { u"FeatherPad", u"featherpad" }, { u"Thunderbird Mail", u"thunderbird" },
            { u"Evince", u"org.gnome.Evince" }, { u"Terminal", u"org.gnome.Terminal" } };
        const double now = t.h.date;
        StatsStore& stats = t.h.coordinator().stats();
        for (int i = 199; i >= 0; --i) {
            t.h.date = now - i * 1500.0;
            const auto* app = apps[(i * 7 / 5) % 8];
            stats.record(50 + i, 20.0);
            stats.addEntry(ListenEntry {
                "LISTEN-" + std::to_string(i), t.h.date, app[0], 50 + i, 20.0, i % 4 == 1, std::u16string(app[1]) });
        }
        for (int day = 29; day > 8; --day) {
            t.h.date = now - day * 86400.0;
            stats.record(400 + day * 10, 100.0);
        }
        t.h.date = now;
        for (int i = 0; i < 20; ++i) {
            const auto* app = apps[i % 8];
            t.h.coordinator().queue().add(
                QueueItem { "ITEM-" + std::to_string(i), now - i * 600.0, app[0], std::u16string(app[1]),
                    u"A saved highlight of a few words, long enough for two lines in the panel.", false });
        }
    }

    // The context with other icon and formatter caches, so that a build can start with neither.
    DashboardContext context(AppIconCache& icons, FormatCache& formats)
    {
        DashboardContext context = t.context();
        return DashboardContext { .coordinator = context.coordinator,
            .settings = context.settings,
            .nav = context.nav,
            .icons = icons,
            .desktop = context.desktop,
            .openSetup = context.openSetup,
            .formats = formats };
    }
};

// The page in a window of the dashboard's page-area size, shown offscreen, with the posted events
// that follow run: its layout, then its first paint into the backing store.
struct ShownHome
{
    explicit ShownHome(const DashboardContext& context)
        : page(new HomePage(context, &window))
    {
        window.resize(876, 760);
        page->resize(window.size());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // The page's height for its width settles in a second pass; the paint comes with it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    QWidget window;
    HomePage* page; // a child of the window
};

double buildAndPaint(const DashboardContext& context)
{
    const auto start = WallClock::now();
    const ShownHome shown(context);
    return millisecondsSince(start);
}

void BM_HomeBuildToFirstPaint(benchmark::State& state)
{
    HomeRig rig;
    std::vector<double> first;
    std::vector<double> second;
    for (auto _ : state) {
        AppIconCache icons; // empty: the first build reads the desktop files
        FormatCache formats; // and makes its number and date formatters
        const DashboardContext context = rig.context(icons, formats);
        const double cold = buildAndPaint(context);
        const double warm = buildAndPaint(context);
        first.push_back(cold);
        second.push_back(warm);
        state.SetIterationTime(cold / 1000.0);
    }
    state.counters["first_median_ms"] = median(first);
    state.counters["second_median_ms"] = median(second);
    state.counters["second_over_first"] = median(second) / std::max(median(first), 1e-9);
}
BENCHMARK(BM_HomeBuildToFirstPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ChartHoverRepaint(benchmark::State& state)
{
    HomeRig rig;
    AppIconCache icons;
    FormatCache formats;
    const DashboardContext context = rig.context(icons, formats);
    ShownHome shown(context);
    ChartBars* bars = shown.page->hero()->chart()->bars();
    const ChartGeometry layout = bars->geometry();
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const QPointF point = layout.columns[next].column.center();
        next = (next + 7) % layout.columns.size();
        const auto start = WallClock::now();
        QMouseEvent move(
            QEvent::MouseMove, point, bars->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bars, &move);
        // The bars and the caption marked themselves dirty: the window's next update paints them.
        QCoreApplication::sendPostedEvents();
        const double elapsed = millisecondsSince(start);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["hover_repaint_median_ms"] = median(times);
}
BENCHMARK(BM_ChartHoverRepaint)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft
