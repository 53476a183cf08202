/*
 * Checks HistoryGroup::group, which folds a newest-first list of listens into lines. A listen
 * joins only the last group, only with the same app name and kind, only within the gap, and only
 * on the same local day of the given zone. The cases put the gap at fifteen minutes: 14:59 apart
 * joins and 15:00 apart splits. Times come from at as offsets from kMidnight in a fixed zone, so
 * at(24, 0) is the next local midnight. Each expected group gives its first id, how many listens
 * folded in, summed words, its date and its earliest.
 */
#include "dashboard/home/HistoryGroup.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sayloft {
namespace {

// Local midnight of 2026-03-14 in a zone one hour ahead of UTC, in reference seconds.
constexpr double kMidnight = 795135600.0;
// This is a fixed offset of 3600 seconds east of UTC, with no daylight-saving changes, so every
// case sees the same day boundaries.
const QTimeZone kZone(3600);

// Hours past 23 run into the next local day; at(24, 5) is 00:05 the day after.
double at(int hour, int minute, int second = 0)
{
    return kMidnight + hour * 3600.0 + minute * 60.0 + second;
}

ListenEntry listen(std::string id, double date, std::u16string app = u"Firefox", bool selection = false,
    std::int64_t words = 10, std::optional<std::u16string> bundle = u"firefox")
{
    // The entry is filled in field order: id, date, app name, words, 5.0 seconds, selection flag
    // and bundle.
    return ListenEntry { std::move(id), date, std::move(app), words, 5.0, selection, std::move(bundle) };
}

// A group as the cases state it: its first listen, how many folded in, words, its date and earliest.
struct Expected
{
    std::string id;
    std::int64_t count;
    std::int64_t words;
    double date;
    double earliest;
};

TEST(HistoryGroupTest, FoldsOnlyIntoTheLastGroupWithinTheGapAndTheDay)
{
    struct Case
    {
        const char* name;
        std::vector<ListenEntry> entries;
        std::vector<Expected> groups;
    };
    // In the out-of-order case, b at 10:10 comes after a at 10:00 and still joins. The group keeps
    // a's id and date, and the expected earliest is b's 10:10. In the NaN case, the listen with a
    // NaN date folds into neither neighbour, so b and a stay apart.
    const Case cases[] = {
        { "nothing", {}, {} },
        { "three ten minutes apart make one; half an hour back starts another",
            { listen("c", at(10, 20)), listen("b", at(10, 10)), listen("a", at(10, 0)), listen("z", at(9, 30)) },
            { { "c", 3, 30, at(10, 20), at(10, 0) }, { "z", 1, 10, at(9, 30), at(9, 30) } } },
        { "exactly the gap apart splits", { listen("b", at(10, 15)), listen("a", at(10, 0)) },
            { { "b", 1, 10, at(10, 15), at(10, 15) }, { "a", 1, 10, at(10, 0), at(10, 0) } } },
        { "a second under the gap joins", { listen("b", at(10, 14, 59)), listen("a", at(10, 0)) },
            { { "b", 2, 20, at(10, 14, 59), at(10, 0) } } },
        { "a highlight between two mouse readings splits them",
            { listen("c", at(10, 10)), listen("b", at(10, 5), u"Firefox", true), listen("a", at(10, 0)) },
            { { "c", 1, 10, at(10, 10), at(10, 10) }, { "b", 1, 10, at(10, 5), at(10, 5) },
                { "a", 1, 10, at(10, 0), at(10, 0) } } },
        { "ten minutes across local midnight splits", { listen("b", at(24, 5)), listen("a", at(23, 55)) },
            { { "b", 1, 10, at(24, 5), at(24, 5) }, { "a", 1, 10, at(23, 55), at(23, 55) } } },
        // 00:55 and 01:05 local are 23:55 and 00:05 in UTC: the day is the zone's, not UTC's.
        { "the day is taken in the given zone", { listen("b", at(1, 5)), listen("a", at(0, 55)) },
            { { "b", 2, 20, at(1, 5), at(0, 55) } } },
        { "A, B, A close together stays three lines",
            { listen("c", at(10, 2)), listen("b", at(10, 1), u"Mousepad"), listen("a", at(10, 0)) },
            { { "c", 1, 10, at(10, 2), at(10, 2) }, { "b", 1, 10, at(10, 1), at(10, 1) },
                { "a", 1, 10, at(10, 0), at(10, 0) } } },
        { "a listen newer than the group's earliest joins",
            { listen("a", at(10, 0), u"Firefox", false, 3), listen("b", at(10, 10), u"Firefox", false, 4) },
            { { "a", 2, 7, at(10, 0), at(10, 10) } } },
        { "a date that is not a number joins nothing",
            { listen("b", at(10, 0)), listen("n", std::nan("")), listen("a", at(9, 59)) },
            { { "b", 1, 10, at(10, 0), at(10, 0) }, { "n", 1, 10, 0, 0 }, { "a", 1, 10, at(9, 59), at(9, 59) } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HistoryGroup> groups = HistoryGroup::group(c.entries, HistoryGroup::kDefaultGap, kZone);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(groups[i].id, c.groups[i].id);
            EXPECT_EQ(groups[i].count, c.groups[i].count);
            EXPECT_EQ(groups[i].words, c.groups[i].words);
            // NaN compares unequal to everything, so the date and earliest of a NaN group are not
            // checked.
            if (!std::isnan(groups[i].date)) {
                EXPECT_EQ(groups[i].date, c.groups[i].date);
                EXPECT_EQ(groups[i].earliest, c.groups[i].earliest);
            }
        }
    }
}

TEST(HistoryGroupTest, AppsSharingANameFoldTogetherAndKeepTheFirstBundle)
{
    // The two listens differ only in bundle, one of them absent, and they still fold. The group
    // keeps the bundle of its first (newest) listen, and its words add up to 2 + 3 = 5.
    const std::vector<ListenEntry> entries { listen("b", at(10, 5), u"Editor", false, 2, u"org.gnome.TextEditor"),
        listen("a", at(10, 0), u"Editor", false, 3, std::nullopt) };
    const std::vector<HistoryGroup> groups = HistoryGroup::group(entries, HistoryGroup::kDefaultGap, kZone);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].appName, u"Editor");
    EXPECT_EQ(groups[0].bundleID, std::optional<std::u16string>(u"org.gnome.TextEditor"));
    EXPECT_FALSE(groups[0].wasSelection);
    EXPECT_EQ(groups[0].words, 5);
}

} // namespace
} // namespace sayloft
