/*
 * Tests two queue helpers. queueActions decides which of three buttons apply, given the items'
 * listened flags and an optional playing id. queueMetaLine formats an item's app name, word count
 * and age for a locale. Every item comes from one builder with a fixed app and text, so each case
 * varies only the fields it names.
 */
#include "dashboard/QueueActions.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// Gives a fixed app name and text, so only the id and listened flag differ between items.
QueueItem item(std::string id, bool listened)
{
    QueueItem result;
    result.id = std::move(id);
    result.appName = u"Mousepad";
    result.text = u"Saved text";
    result.listened = listened;
    return result;
}

} // namespace

TEST(QueueActionsTest, ShowsEachButtonOnlyWhenItCanAct)
{
    struct Case
    {
        std::vector<bool> listened;
        std::optional<QString> playing;
        QueueActions expected;
    };
    // Read across the rows, the first flag is set when any item is unlistened, the second when any
    // id is playing, and the third when any item is listened.
    const std::vector<Case> cases {
        { {}, std::nullopt, { false, false, false } },
        { { false, false }, std::nullopt, { true, false, false } },
        { { true, true }, std::nullopt, { false, false, true } },
        { { true, false }, std::nullopt, { true, false, true } },
        { { false, false }, QStringLiteral("I0"), { true, true, false } },
        { { true, false }, QStringLiteral("I1"), { true, true, true } },
        // The queue's last unlistened item is playing: marked listened only when it ends.
        { { true, true }, QStringLiteral("I1"), { false, true, true } },
        // A playing id that the queue no longer holds (the item was removed): Stop still shows.
        { {}, QStringLiteral("gone"), { false, true, false } },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<QueueItem> items;
        for (std::size_t n = 0; n < cases[i].listened.size(); ++n) {
            // Ids are I0, I1 and so on, which the playing ids in the cases refer to.
            items.push_back(item("I" + std::to_string(n), cases[i].listened[n]));
        }
        // Streaming the index names the failing row.
        EXPECT_EQ(queueActions(items, cases[i].playing), cases[i].expected) << "case " << i;
    }
}

TEST(QueueActionsTest, TheMetaLineNamesTheAppTheGroupedWordCountAndTheRelativeDate)
{
    const double now = 795182400.0; // a pinned moment, in reference seconds
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Makes 1234 words, so the count needs a group separator: a comma for US English and a period
    // for German.
    std::u16string thousandWords;
    for (int i = 0; i < 1234; ++i) {
        thousandWords += u"word ";
    }
    struct Case
    {
        std::u16string text;
        double secondsAgo;
        QLocale locale;
        QString expected;
    };
    // The second row counts only "one", "and" and "2": the dash and ellipsis are not words. The
    // German row keeps the English wording and changes only the number grouping and the date
    // phrase.
    const Case cases[] = {
        { u"Two words", 2 * 3600, english, QStringLiteral("Mousepad, 2 words, saved 2 hours ago") },
        { u"one — and 2 … ", 86400, english, QStringLiteral("Mousepad, 3 words, saved yesterday") },
        { thousandWords, 3 * 86400, english, QStringLiteral("Mousepad, 1,234 words, saved 3 days ago") },
        { thousandWords, 0, german, QStringLiteral("Mousepad, 1.234 words, saved jetzt") },
        // One word is not "1 words".
        { u"Hello", 60, english, QStringLiteral("Mousepad, 1 word, saved 1 minute ago") },
    };
    for (const Case& c : cases) {
        QueueItem saved = item("I", false);
        saved.text = c.text;
        saved.date = now - c.secondsAgo;
        EXPECT_EQ(queueMetaLine(saved, now, c.locale), c.expected);
    }
}
