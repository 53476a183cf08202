/*
 * Checks the helpers behind the history list: how a search query is normalised, how listens are
 * filtered by search text and kind, how many of the newest listens a search can reach, the Today
 * and Yesterday titles in a given zone, and groupedByDay, which files runs of listens under day
 * sections. Every time in the cases is written as a wall-clock time in a named zone. The at helper
 * turns that into reference seconds, so the expectations read as the user would see them. The
 * listen helper builds entries with distinct ids and fixed seconds.
 */
#include "dashboard/home/HistoryDays.h"

#include "ReferenceDate.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The id comes from a counter that lives for the whole test program, so ids keep rising from test
// to test. No check here depends on a particular id. The date defaults to 0.0 and the word count
// to 10.
ListenEntry listen(const char* app, bool highlight, double date = 0.0, std::int64_t words = 10)
{
    static int serial = 0;
    ListenEntry entry;
    entry.id = "ID-" + std::to_string(++serial);
    entry.appName = QString::fromUtf8(app).toStdU16String();
    entry.words = words;
    entry.seconds = 4.0;
    entry.wasSelection = highlight;
    entry.date = date;
    return entry;
}

// Reference seconds of a wall-clock time in `zone`.
double at(const char* isoLocal, const QTimeZone& zone)
{
    // The ISO string has no offset. setTimeZone keeps its date and clock time and places them in
    // `zone`, rather than converting from the machine's local time.
    QDateTime local = QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate);
    local.setTimeZone(zone);
    // toSecsSinceEpoch gives Unix seconds, and fromUnix moves them onto the reference scale that
    // the code under test works in.
    return ReferenceDate::fromUnix(static_cast<double>(local.toSecsSinceEpoch()));
}

TEST(HistoryDaysTest, QueryTrimsBlanksAndTabsAndLowerCases)
{
    EXPECT_EQ(HistoryDays::query(QStringLiteral(" \tMAIL \t")), QStringLiteral("mail"));
    EXPECT_EQ(HistoryDays::query(QStringLiteral("  ")), QString());
    // Only blanks and tabs are trimmed: an inner space and a trailing new line stay.
    EXPECT_EQ(HistoryDays::query(QStringLiteral(" Text Editor\n")), QStringLiteral("text editor\n"));
}

TEST(HistoryDaysTest, SearchAndKindFilterKeepOrder)
{
    // A highlight entry is one with wasSelection true. Filter 0 keeps every entry, 1 keeps mouse
    // readings and 2 keeps highlights; the case with 7 shows that any other value acts as mouse.
    // For example, "\tmAiL" with filter 1 drops GNOME Mail because it is a highlight, which leaves
    // Thunderbird Mail and mailspring in input order.
    const std::vector<ListenEntry> entries { listen("Thunderbird Mail", false), listen("Firefox", true),
        listen("GNOME Mail", true), listen("mailspring", false), listen("Text Editor", false) };
    struct Case
    {
        const char* search;
        int filter;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        { "", 0, { u"Thunderbird Mail", u"Firefox", u"GNOME Mail", u"mailspring", u"Text Editor" } },
        { " MAIL ", 0, { u"Thunderbird Mail", u"GNOME Mail", u"mailspring" } },
        { "\tmAiL", 1, { u"Thunderbird Mail", u"mailspring" } },
        { "mail", 2, { u"GNOME Mail" } },
        { "", 2, { u"Firefox", u"GNOME Mail" } },
        { "", 7, { u"Thunderbird Mail", u"mailspring", u"Text Editor" } }, // any other value: mouse
        { "no such app", 0, {} },
    };
    // Each result is compared as a whole list, so the order of the input must survive filtering.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + std::to_string(c.filter));
        std::vector<std::u16string> names;
        for (const ListenEntry& e : HistoryDays::filtered(entries, QString::fromUtf8(c.search), c.filter)) {
            names.push_back(e.appName);
        }
        EXPECT_EQ(names, c.expected);
    }
}

// The entries are newest first, so only indices 0 to 149 are searched. The Mail at 149 is found,
// but the ones at 150 and 199 are not, and the only highlight (at 199) lies outside the window.
TEST(HistoryDaysTest, OnlyTheNewest150ListensAreSearched)
{
    std::vector<ListenEntry> entries(200, listen("Firefox", false));
    entries[149] = listen("Mail", false);
    entries[150] = listen("Mail", false);
    entries[199] = listen("Mail", true);
    EXPECT_EQ(HistoryDays::filtered(entries, QStringLiteral("mail"), 0).size(), 1u);
    // An empty search still returns only the 150 newest entries, not all 200.
    EXPECT_EQ(HistoryDays::filtered(entries, QString(), 0).size(), 150u);
    EXPECT_TRUE(HistoryDays::filtered(entries, QString(), 2).empty());
}

TEST(HistoryDaysTest, TodayAndYesterdayFollowTheGivenZone)
{
    const QTimeZone tokyo("Asia/Tokyo");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(tokyo.isValid());
    ASSERT_TRUE(newYork.isValid());
    struct Case
    {
        const char* date;
        const char* now;
        QTimeZone zone;
        std::optional<QString> expected;
    };
    // The first pair shows that the day is bounded by midnight itself: 00:00 and 23:59:59 are the
    // same day, and one second before midnight is Yesterday. The nullopt cases cover a date two
    // calendar days back and a date later than now.
    const Case cases[] = {
        { "2026-03-10T00:00:00", "2026-03-10T23:59:59", tokyo, QStringLiteral("Today") },
        { "2026-03-09T23:59:59", "2026-03-10T00:00:01", tokyo, QStringLiteral("Yesterday") },
        { "2026-03-08T23:59:59", "2026-03-10T00:00:01", tokyo, std::nullopt },
        // Across the spring-forward night (a 23-hour day) yesterday is still one calendar day back.
        { "2026-03-07T23:30:00", "2026-03-08T23:30:00", newYork, QStringLiteral("Yesterday") },
        { "2026-03-08T00:30:00", "2026-03-08T23:30:00", newYork, QStringLiteral("Today") },
        { "2026-03-11T09:00:00", "2026-03-10T09:00:00", newYork, std::nullopt }, // a clock set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(HistoryDays::relativeDayTitle(at(c.date, c.zone), at(c.now, c.zone), c.zone), c.expected);
    }
    // The same two moments are one day in UTC and two days in Tokyo (UTC+9).
    const double evening = at("2026-03-09T14:00:00", QTimeZone::utc());
    // In Tokyo, 14:00 and 16:00 UTC are 23:00 on the 9th and 01:00 on the 10th.
    const double later = at("2026-03-09T16:00:00", QTimeZone::utc());
    EXPECT_EQ(HistoryDays::relativeDayTitle(evening, later, QTimeZone::utc()), QStringLiteral("Today"));
    EXPECT_EQ(HistoryDays::relativeDayTitle(evening, later, tokyo), QStringLiteral("Yesterday"));
}

// The fixture fixes now at 2026-01-08 15:00 in New York and uses US English, so dated titles read
// as "Monday, Jan 5".
class GroupedByDayTest : public ::testing::Test
{
protected:
    double local(const char* iso) const { return at(iso, zone); }
    // The search and the filter go straight to groupedByDay, together with the fixed now, zone and
    // locale.
    std::vector<HistoryDay> sections(const std::vector<ListenEntry>& entries, const char* search = "", int filter = 0)
    {
        return groupedByDay(entries, QString::fromUtf8(search), filter, local("2026-01-08T15:00:00"), zone, english);
    }

    const QTimeZone zone { "America/New_York" };
    const QLocale english { QLocale::English, QLocale::UnitedStates };
};

TEST_F(GroupedByDayTest, LinesAreFiledUnderTodayYesterdayAndTheDate)
{
    // The entries are newest first. The three Firefox mouse readings, ten minutes apart, fold into
    // one run: count 3, words 5 + 7 + 11 = 23, dated by the newest at 10:20. The 09:59 highlight
    // is a line of its own and Mail at 00:05 is a third line today.
    const std::vector<ListenEntry> entries {
        listen("Firefox", false, local("2026-01-08T10:20:00"), 5),
        listen("Firefox", false, local("2026-01-08T10:10:00"), 7),
        listen("Firefox", false, local("2026-01-08T10:00:00"), 11),
        listen("Firefox", true, local("2026-01-08T09:59:00")),
        listen("Mail", false, local("2026-01-08T00:05:00")),
        listen("Mail", false, local("2026-01-07T23:55:00")), // ten minutes earlier, but another day
        listen("Text Editor", false, local("2026-01-05T12:00:00")),
    };
    const std::vector<HistoryDay> days = sections(entries);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].title, QStringLiteral("Today"));
    EXPECT_EQ(days[1].title, QStringLiteral("Yesterday"));
    EXPECT_EQ(days[2].title, QStringLiteral("Monday, Jan 5"));

    ASSERT_EQ(days[0].lines.size(), 3u);
    const HistoryGroup& run = days[0].lines[0];
    EXPECT_EQ(run.count, 3);
    EXPECT_EQ(run.words, 23);
    EXPECT_EQ(run.date, local("2026-01-08T10:20:00"));
    EXPECT_TRUE(days[0].lines[1].wasSelection);
    EXPECT_EQ(days[0].lines[2].appName, u"Mail");
    ASSERT_EQ(days[1].lines.size(), 1u);
    EXPECT_EQ(days[1].lines[0].appName, u"Mail");
}

TEST_F(GroupedByDayTest, AtMostSixDaysAreShown)
{
    std::vector<ListenEntry> entries;
    // This makes one listen a day from Jan 8 back to Jan 1, newest first. Eight days go in, and
    // the six newest (Jan 8 to Jan 3) come out.
    for (int day = 8; day >= 1; --day) {
        const std::string iso = "2026-01-0" + std::to_string(day) + "T09:00:00";
        entries.push_back(listen("Firefox", false, local(iso.c_str())));
    }
    const std::vector<HistoryDay> days = sections(entries);
    ASSERT_EQ(days.size(), 6u);
    EXPECT_EQ(days.back().title, QStringLiteral("Saturday, Jan 3"));
}

TEST_F(GroupedByDayTest, SearchAndFilterNarrowTheSections)
{
    std::vector<ListenEntry> entries(150, listen("Firefox", false, local("2026-01-08T09:00:00")));
    entries.push_back(listen("Thunderbird Mail", false, local("2026-01-08T08:00:00")));
    // The mail listen is the 151st: the search cannot reach it.
    EXPECT_TRUE(sections(entries, "  MAIL ").empty());
    // Put first, the mail listen is inside the searched window. It is a highlight, so the Mouse
    // filter with "mail" below finds nothing, while Highlight with no search finds its day.
    entries.insert(entries.begin(), listen("Thunderbird Mail", true, local("2026-01-08T10:00:00")));
    const std::vector<HistoryDay> found = sections(entries, "\tMail");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lines.size(), 1u);
    EXPECT_TRUE(sections(entries, "mail", HistoryDays::Mouse).empty());
    EXPECT_EQ(sections(entries, "", HistoryDays::Highlight).size(), 1u);
    EXPECT_TRUE(sections({}).empty());
}

} // namespace
} // namespace sayloft
