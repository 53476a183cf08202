#include "dashboard/DashboardTestContext.h"
#include "dashboard/home/HistoryGroup.h"
#include "dashboard/sidebar/NowReadingCard.h"
#include "dashboard/sidebar/Sidebar.h"
#include "voices/VoiceOrder.h"

#include "ui/Theme.h"

#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace sayloft;

namespace {

// 200 listens, newest first, of four applications and both kinds, a few minutes apart over two days.
std::vector<ListenEntry> listens()
{
    const std::u16string apps[] = { u"Firefox", u"Mousepad", u"Chromium", u"Text Editor" };
    std::vector<ListenEntry> entries;
    double date = 795182400.0;
    for (int i = 0; i < 200; ++i) {
        date -= 120 + (i % 7) * 240;
        entries.push_back(ListenEntry { "ID", date, apps[(i / 3) % 4], 40 + i, 12.0, i % 5 == 0, u"firefox" });
    }
    return entries;
}

void BM_GroupTwoHundredListens(benchmark::State& state)
{
    const std::vector<ListenEntry> entries = listens();
    const QTimeZone zone(3600);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HistoryGroup::group(entries, HistoryGroup::kDefaultGap, zone));
    }
}
BENCHMARK(BM_GroupTwoHundredListens)->Unit(benchmark::kMicrosecond);

// 1,000 voice names with accents, decomposed marks and a few characters outside the BMP.
std::vector<QString> voiceNames()
{
    const char* stems[] = { "Adam", "ava", "Zoë", "Zoe\xCC\x88", "Émile", "\xF0\x9F\x8E\x99 Studio", "Brian",
        "Charlotte", "\xEE\x80\x80private", "Nicole" };
    std::vector<QString> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back(QString::fromUtf8(stems[(i * 7) % 10]) + QStringLiteral(" - voice %1").arg((i * 7919) % 1000));
    }
    return names;
}

void BM_SortThousandNamesByCodePoint(benchmark::State& state)
{
    const std::vector<QString> names = voiceNames();
    for (auto _ : state) {
        benchmark::DoNotOptimize(VoiceOrder::order(names));
    }
}
BENCHMARK(BM_SortThousandNamesByCodePoint)->Unit(benchmark::kMicrosecond);

// The yardstick: std::sort of the same names as UTF-16 strings, unit by unit.
void BM_StdSortThousandUtf16Names(benchmark::State& state)
{
    std::vector<std::u16string> names;
    for (const QString& name : voiceNames()) {
        names.push_back(name.toStdU16String());
    }
    for (auto _ : state) {
        std::vector<std::u16string> copy = names;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StdSortThousandUtf16Names)->Unit(benchmark::kMicrosecond);

// The sidebar over the dashboard tests' context (the coordinator on its test doubles), with a
// week of listening and three waiting items.
struct SidebarRig
{
    test::DashboardTestContext t;
    QWidget slot;
    Sidebar* sidebar = nullptr;

    SidebarRig()
    {
        const double today = t.h.date;
        for (int day = 0; day < 7; ++day) {
            t.h.date = today - day * 86400.0;
            t.h.coordinator().stats().record(300 * (day + 1), 60);
        }
        t.h.date = today;
        for (int i = 0; i < 3; ++i) {
            t.h.coordinator().queue().add(QueueItem { "AAAAAAAA-0000-4000-8000-00000000000" + std::to_string(i), today,
                u"Notes", {}, u"Saved text " + std::u16string(1, char16_t(u'A' + i)), false });
        }
        Theme::forceDark(&slot);
        sidebar = new Sidebar(t.context(), &slot);
        slot.resize(244, 760);
        sidebar->resize(244, 760);
        slot.show();
        QCoreApplication::sendPostedEvents();
    }
};

// One repaint of the whole sidebar (header, card, five rows, quick voice, strip) into an image.
void BM_SidebarRepaint(benchmark::State& state)
{
    SidebarRig rig;
    QImage image(244, 760, QImage::Format_ARGB32_Premultiplied);
    rig.sidebar->render(&image); // the glyphs are drawn once and kept
    for (auto _ : state) {
        QPainter painter(&image);
        rig.sidebar->render(&painter);
    }
    // 1 would mean the idle card keeps a timer running.
    state.counters["idleCardTimer"] = rig.sidebar->card()->isTicking() ? 1 : 0;
}
BENCHMARK(BM_SidebarRepaint)->Unit(benchmark::kMillisecond);

} // namespace
