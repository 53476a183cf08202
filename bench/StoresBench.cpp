#include "settings/QueueStore.h"
#include "settings/StatsStore.h"

#include "defaults/FakeDefaults.h"

#include "Calendar.h"
#include "TempDir.h"
#include "Uuid.h"

#include <benchmark/benchmark.h>

using namespace sayloft;

namespace {

// A saved highlight of about 2 KB: distinct per item, so every add keeps the whole queue.
QueueItem highlight(int n)
{
    std::u16string text = u"Highlight " + std::u16string(1, char16_t(u'A' + n % 26)) + u" ";
    while (text.size() < 2048) {
        text += u"The committee met on Tuesday to review the caf\u00E9's licence and the budget. ";
    }
    text += std::u16string(u"#") + char16_t(u'0' + n % 10) + char16_t(u'0' + (n / 10) % 10) + char16_t(u'0' + (n / 100) % 10)
        + char16_t(u'0' + (n / 1000) % 10);
    return QueueItem { createUuid(), 1000.0 + n, u"Editor", u"firefox", text, false };
}

// One add to a queue of state.range(0) items: the duplicate check and the atomic rewrite of the file.
void BM_QueueAdd(benchmark::State& state)
{
    test::TempDir home;
    QueueStore store(home.path() / "Sayloft");
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        store.add(highlight(i));
    }
    int next = count;
    for (auto _ : state) {
        store.add(highlight(next++));
        state.PauseTiming();
        store.remove(store.items().front().id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueueAdd)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(20);

// One record with 400 day keys held: the main thread's share (the defaults layer writes later).
void BM_StatsRecord(benchmark::State& state)
{
    FakeDefaults defaults;
    LocalCalendar calendar;
    double now = 100000.0;
    StatsStore store(defaults, calendar, [&now] { return now; });
    for (int day = 0; day < 400; ++day) {
        now += 86400.0;
        store.record(100, 30.0);
    }
    for (auto _ : state) {
        store.record(12, 4.5);
    }
}
BENCHMARK(BM_StatsRecord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
