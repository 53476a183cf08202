/*
 * Drives the HistoryList widget with a clock fixed at kNow and the New York zone, and checks the
 * text each row shows and reads out, the day sections and the empty state. The fixture sizes and
 * shows the list. rows() collects the HistoryRow children in the order they appear on screen, so
 * the checks can index them top to bottom.
 */
#include "dashboard/home/HistoryList.h"

#include "ReferenceDate.h"
#include "ui/AppIconCache.h"
#include "ui/Format.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace sayloft {
namespace {

// Monday 5 January 2026, 15:00 in New York.
const QTimeZone kNewYork("America/New_York");
// listen dates each entry a number of minutes back from this moment.
const double kNow = ReferenceDate::fromUnix(1767643200.0);

ListenEntry listen(const char* id, double minutesBack, std::int64_t words, bool highlight = false)
{
    // Every listen has the same app and bundle, so only the gap, the kind and the day decide how
    // rows fold.
    return ListenEntry { id, kNow - minutesBack * 60.0, u"Text Editor", words, 10.0, highlight,
        std::u16string(u"org.gnome.TextEditor") };
}

class HistoryListTest : public ::testing::Test
{
protected:
    HistoryListTest()
        : list(icons, formats, QLocale(QLocale::English, QLocale::UnitedStates), kNewYork, [] { return kNow; })
    {
        list.resize(520, 600);
        list.show();
    }

    std::vector<HistoryRow*> rows() const
    {
        auto found = list.findChildren<HistoryRow*>();
        std::vector<HistoryRow*> sorted(found.begin(), found.end());
        // findChildren does not return children in layout order, so the rows are sorted by their
        // top edge mapped into the list.
        std::sort(sorted.begin(), sorted.end(),
            [&](QWidget* a, QWidget* b) { return a->mapTo(&list, QPoint()).y() < b->mapTo(&list, QPoint()).y(); });
        return sorted;
    }

    AppIconCache icons;
    FormatCache formats;
    HistoryList list;
};

TEST_F(HistoryListTest, LinesReadInTheUsersLocale)
{
    // Newest first: a highlight of one word, then a run of two pointer readings, yesterday a third.
    list.setListens({ listen("A", 1, 1, true), listen("B", 20, 1000), listen("C", 30, 234), listen("D", 60 * 20, 7) },
        QStringLiteral("Point at a paragraph in any app and hold"), QStringLiteral("`"));
    const auto lines = rows();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->accessibleName(), QStringLiteral("Text Editor, highlight, 1 word, 2:59\u202fPM"));
    EXPECT_EQ(lines[1]->texts().badge, QStringLiteral("×2"));
    EXPECT_EQ(lines[1]->texts().words, QStringLiteral("1,234 words"));
    EXPECT_EQ(lines[1]->texts().time, QStringLiteral("2:40\u202fPM"));
    EXPECT_EQ(lines[2]->texts().time, QStringLiteral("7:00\u202fPM"));
    ASSERT_EQ(list.sections().size(), 2u);
    EXPECT_EQ(list.sections()[1].title, QStringLiteral("Yesterday"));
}

TEST_F(HistoryListTest, TheEmptyStateShowsTheReadingKey)
{
    // With no listens, the empty widget shows a keycap for the key given here, and no footer is
    // built.
    list.setListens({}, QStringLiteral("Point at a paragraph in any app and hold"), QStringLiteral("§"));
    auto* empty = list.findChild<QWidget*>("historyEmptyWidget");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(&list));
    bool keycap = false;
    for (QWidget* child : empty->findChildren<QWidget*>()) {
        keycap = keycap || child->accessibleName() == QStringLiteral("key §");
    }
    EXPECT_TRUE(keycap);
    EXPECT_EQ(list.findChild<QLabel*>("historyFooterLabel"), nullptr);
}

} // namespace
} // namespace sayloft
