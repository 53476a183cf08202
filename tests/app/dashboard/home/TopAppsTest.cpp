/*
 * Tests TopApps, which totals ListenEntry word counts per application name over the week before a
 * given time, ranks them, keeps the first kShown and gives the scale for bar widths. listen()
 * builds each entry from its age in seconds before kNow, so the seven-day boundary appears as
 * 604800 and 604799.
 */
#include "dashboard/home/TopApps.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

constexpr double kNow = 795182400.0;

// The time is kNow minus age, so a larger age means an older listen.
ListenEntry listen(double age, std::u16string app, std::int64_t words, std::optional<std::u16string> bundle = {})
{
    return ListenEntry { "ID", kNow - age, std::move(app), words, 1.0, false, std::move(bundle) };
}

std::vector<std::pair<std::u16string, std::int64_t>> names(const std::vector<TopApps::AppTotal>& totals)
{
    std::vector<std::pair<std::u16string, std::int64_t>> result;
    for (const auto& total : totals) {
        result.emplace_back(total.appName, total.words);
    }
    return result;
}

TEST(TopAppsTest, RanksTheWeeksWordsPerApplication)
{
    using Ranking = std::vector<std::pair<std::u16string, std::int64_t>>;
    struct Case
    {
        const char* name;
        std::vector<ListenEntry> entries;
        Ranking ranked;
    };
    // In the tie case Zed (10 s old) is newer than Abe (20 s old), so Zed ranks first among the
    // 7s, while Mia's 9 leads regardless of age.
    const Case cases[] = {
        { "no listens", {}, {} },
        { "exactly seven days old is out, a second younger is in",
            { listen(604799, u"In", 5), listen(604800, u"Out", 50) }, { { u"In", 5 } } },
        { "totals add up and sort largest first",
            { listen(10, u"A", 5), listen(20, u"B", 30), listen(30, u"A", 40), listen(40, u"C", 1) },
            { { u"A", 45 }, { u"B", 30 }, { u"C", 1 } } },
        { "equal totals keep the order of their newest listens",
            { listen(10, u"Zed", 7), listen(20, u"Abe", 7), listen(30, u"Mia", 9) },
            { { u"Mia", 9 }, { u"Zed", 7 }, { u"Abe", 7 } } },
        { "only old listens", { listen(700000, u"A", 5) }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(TopApps::rank(c.entries, kNow)), c.ranked);
    }
}

TEST(TopAppsTest, ShowsFourAndScalesAgainstTheLargestButAtLeastOne)
{
    // Five apps with 1 to 5 words: the four largest are kept, E first and B last, and the scale is
    // the largest total, 5.
    const std::vector<ListenEntry> five { listen(1, u"A", 1), listen(2, u"B", 2), listen(3, u"C", 3),
        listen(4, u"D", 4), listen(5, u"E", 5) };
    const auto shown = TopApps::top(five, kNow);
    ASSERT_EQ(shown.size(), TopApps::kShown);
    EXPECT_EQ(shown.front().appName, u"E");
    EXPECT_EQ(shown.back().appName, u"B");
    EXPECT_EQ(TopApps::scale(shown), 5);

    // A sole total of 0, or no apps at all, gives a scale of 1, never 0.
    EXPECT_EQ(TopApps::scale(TopApps::rank({ listen(1, u"A", 0) }, kNow)), 1);
    EXPECT_EQ(TopApps::scale({}), 1);
}

TEST(TopAppsTest, TheNewestListenFixesTheBundleEvenWhenItHasNone)
{
    // The newer Editor listen (age 1) has no bundle, so the merged entry of 2 + 3 = 5 words has
    // none either, even though the older listen carried one.
    const auto ranked
        = TopApps::rank({ listen(1, u"Editor", 2), listen(2, u"Editor", 3, u"org.gnome.TextEditor") }, kNow);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].bundleID, std::nullopt);
    EXPECT_EQ(ranked[0].words, 5);
}

} // namespace
} // namespace sayloft
