/*
 * Checks StatsStore against a FakeDefaults: daily word totals keyed by local day, the recent list
 * capped at 200 newest first, unreadable stored values, and the average pace. The store reads the
 * time through a lambda over the fixture's now, so a test moves the clock by assigning now. A
 * second store built on the same defaults shows what was persisted.
 */
#include "settings/StatsStore.h"

#include "defaults/FakeDefaults.h"

#include "Calendar.h"
#include "Json.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;

namespace {

constexpr double kMidnight = 818899200.0; // 2026-12-14 00:00:00 UTC; the test environment pins TZ=UTC

ListenEntry entry(std::int64_t words, double seconds = 3.0)
{
    // A static counter makes each id unique across the whole test program, zero-padded to twelve
    // digits.
    static int counter = 0;
    char id[40];
    std::snprintf(id, sizeof id, "0F1E2D3C-4B5A-4978-8A9B-%012d", ++counter);
    return ListenEntry { id, kMidnight, u"Editor", words, seconds, false, std::nullopt };
}

class StatsStoreTest : public ::testing::Test
{
protected:
    StatsStore makeStore()
    {
        return StatsStore(defaults, calendar, [this] { return now; });
    }
    std::optional<nlohmann::json> stored(const char* key) const
    {
        const auto value = defaults.value(key);
        // A value that is missing or not stored as bytes gives nullopt without any parse.
        const auto* bytes = value ? value->get<DefaultsBytes>() : nullptr;
        return bytes ? Json::parse(bytes->bytes) : std::nullopt;
    }

    FakeDefaults defaults;
    LocalCalendar calendar;
    double now = kMidnight - 1.0;
};

} // namespace

TEST_F(StatsStoreTest, RecordsIntoDayKeysAcrossMidnightAndRewritesEveryTime)
{
    auto store = makeStore();
    store.record(10, 4.0);
    // now starts one second before kMidnight, so the two records land in the day before kMidnight
    // and the day of kMidnight.
    now = kMidnight + 1.0;
    store.record(5, 2.0);
    EXPECT_EQ(
        store.stats().dailyWords, (std::map<std::string, std::int64_t> { { "2026-12-13", 10 }, { "2026-12-14", 5 } }));
    EXPECT_EQ(stored("listeningStats"), store.stats().toJson());

    defaults.clearWrites();
    store.record(0, 0.0);
    EXPECT_EQ(defaults.writes().size(), 1u) << "a call that changes nothing still rewrites";
    EXPECT_EQ(makeStore().stats(), store.stats()) << "a new store reads the same totals back";
}

TEST_F(StatsStoreTest, RecentListKeepsTheNewest200AndDropsEmptyReadings)
{
    auto store = makeStore();
    store.addEntry(entry(0, 30.0));
    EXPECT_TRUE(defaults.writes().empty()) << "no words: ignored, nothing stored";
    // One word in zero seconds is kept: only a zero word count is dropped.
    const auto oneWord = entry(1, 0.0);
    store.addEntry(oneWord);
    for (int i = 0; i < 200; ++i) {
        store.addEntry(entry(2));
    }
    ASSERT_EQ(store.recent().size(), 200u);
    // Newest entries sit at the front, so after 201 additions the oldest, oneWord, is the one
    // dropped from the back.
    EXPECT_NE(store.recent().back(), oneWord) << "the 201st entry pushed the oldest out";
    EXPECT_EQ(stored("recentListening")->size(), 200u);
    EXPECT_EQ(makeStore().recent(), store.recent());
}

TEST_F(StatsStoreTest, AnOverlongStoredListLoadsWholeAndIsCutAtTheNextEntry)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 205; ++i) {
        list.push_back(entry(3).toJson());
    }
    defaults.setValue("recentListening", DefaultsValue(DefaultsBytes { Json::dump(list) }));
    auto store = makeStore();
    EXPECT_EQ(store.recent().size(), 205u);
    store.addEntry(entry(4));
    EXPECT_EQ(store.recent().size(), 200u);
    EXPECT_EQ(store.recent().front().words, 4);
}

TEST_F(StatsStoreTest, UnreadableValuesStartFreshAndAreKeptOnceUnderAnotherKey)
{
    auto broken = entry(3).toJson();
    // Without wasSelection the second entry cannot be read, and the store then loads the whole
    // list as empty.
    broken.erase("wasSelection");
    const DefaultsValue badRecent(DefaultsBytes { Json::dump(nlohmann::json::array({ entry(3).toJson(), broken })) });
    const DefaultsValue badStats("listeningStats as a string");
    defaults.setValue("recentListening", badRecent);
    defaults.setValue("listeningStats", badStats);

    auto store = makeStore();
    EXPECT_EQ(store.stats(), ListeningStats {});
    EXPECT_TRUE(store.recent().empty());
    EXPECT_TRUE(defaults.writes().size() == 2u) << "loading writes nothing";

    store.record(1, 1.0);
    store.record(1, 1.0);
    store.addEntry(entry(1));
    // The first write after loading copies each unreadable value under its .unreadable key, and
    // the later writes leave those copies as they were.
    EXPECT_EQ(defaults.value("listeningStats.unreadable"), badStats);
    EXPECT_EQ(defaults.value("recentListening.unreadable"), badRecent);
    EXPECT_EQ(makeStore().stats().totalWords, 2);
}

TEST_F(StatsStoreTest, AveragePaceTable)
{
    struct Case
    {
        std::int64_t words;
        double seconds;
        std::optional<std::int64_t> wpm;
    };
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // For example, 100 words in 20.5 s is 292.7 wpm, rounded to 293, and 5 words in 120 s is 2.5,
    // rounded to 3. Exactly 20 s gives no pace. 2^62 words in 21 s is about 1.3e19 wpm, which
    // clamps to the int64 maximum, and 1e300 seconds gives 0.
    for (const Case& c : { Case { 0, 0.0, std::nullopt }, Case { 100, 20.0, std::nullopt }, Case { 100, 20.5, 293 },
             Case { 75, 30.0, 150 }, Case { 5, 120.0, 3 }, Case { kMax, 21.0, kMax },
             Case { std::int64_t { 1 } << 62, 21.0, kMax }, Case { kMax, 1e300, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.words << " words in " << c.seconds << " s");
        FakeDefaults fresh;
        StatsStore store(fresh, calendar, [this] { return now; });
        store.record(c.words, c.seconds);
        EXPECT_EQ(store.averageWPM(), c.wpm);
        // A later run reads the same totals back from the stored statistics.
        EXPECT_EQ(StatsStore(fresh, calendar, [this] { return now; }).averageWPM(), c.wpm);
    }
}
