#include "dashboard/HistoryGroup.h"
#include "dashboard/VoiceOrder.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>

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
    const char* stems[] = { "Adam", "ava", "Zoë", "Zoe\xCC\x88", "Émile", "\xF0\x9F\x8E\x99 Studio", "Brian", "Charlotte",
        "\xEE\x80\x80private", "Nicole" };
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

} // namespace

BENCHMARK_MAIN();
