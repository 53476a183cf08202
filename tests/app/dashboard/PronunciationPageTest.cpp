/*
 * Checks the pronunciation page on a PagesHarness: adding, hearing and removing the user's words,
 * the buttons that follow the two fields, sharing words with the service, and the section of
 * shared words. Each test scripts the harness, calls start, then showPage builds a new page from
 * the harness's context and puts it in a window; the window owns the page, and the raw pointer is
 * only used while that window lives. Results are read back from the stored settings, the harness's
 * rendered texts and, for sharing, the requests a fake HTTP server received.
 */
#include "dashboard/PronunciationPage.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "PagesHarness.h"
#include "Uuid.h"
#include "settings/ReadingSettings.h"
#include "ui/Switch.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// Each rule gets a fresh id with a numbered word and spoken form, word0 with say0 and onward; a
// count of 0 gives none.
std::vector<PronunciationRule> sharedRules(int count)
{
    std::vector<PronunciationRule> rules;
    for (int i = 0; i < count; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        rules.push_back(PronunciationRule { createUuid(), u"word" + n, u"say" + n });
    }
    return rules;
}

class PronunciationPageTest : public ::testing::Test
{
protected:
    std::unique_ptr<QWidget> showPage(Appearance appearance = Appearance::Light)
    {
        // Each call replaces page, so a window from an earlier call must not be reached through
        // it.
        page = new PronunciationPage(pages.context());
        return pages.show(page, appearance);
    }

    // Found by object name; null when the page has no such child.
    QLineEdit* field(const char* name) const { return page->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }

    // Word and spoken form of each stored rule, in stored order.
    std::vector<std::pair<std::u16string, std::u16string>> stored()
    {
        std::vector<std::pair<std::u16string, std::u16string>> result;
        for (const auto& rule : pages.h.settings().pronunciations()) {
            result.emplace_back(rule.word, rule.sayAs);
        }
        return result;
    }

    bool said(const std::string& text)
    {
        const auto texts = pages.h.renderedTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    PagesHarness pages;
    PronunciationPage* page = nullptr;
};

} // namespace

TEST_F(PronunciationPageTest, AddsTheTrimmedWordReplacesItsOtherCapitalsAndEmptiesTheFields)
{
    pages.start();
    // Two stored words differ only in case from the one added below.
    pages.h.settings().setPronunciations({ PronunciationRule { createUuid(), u"LEHIGH", u"lay-hi" },
        PronunciationRule { createUuid(), u"gif", u"jif" }, PronunciationRule { createUuid(), u"Lehigh", u"x" } });
    auto window = showPage();
    // Spaces and a tab around the word are trimmed before it is stored.
    field("wordLineEdit")->setText(QStringLiteral("  lehigh\t"));
    field("sayAsLineEdit")->setText(QStringLiteral(" Lee-high "));
    QTest::keyClick(field("wordLineEdit"), Qt::Key_Return); // the first field does not add
    EXPECT_EQ(stored().size(), 3U);
    QTest::keyClick(field("sayAsLineEdit"), Qt::Key_Return);
    // Both capitalisations give way to one entry in the typed lower case, placed after gif, with
    // its spoken form trimmed too.
    EXPECT_EQ(stored(),
        (std::vector<std::pair<std::u16string, std::u16string>> { { u"gif", u"jif" }, { u"lehigh", u"Lee-high" } }));
    EXPECT_TRUE(field("wordLineEdit")->text().isEmpty());
    EXPECT_TRUE(field("sayAsLineEdit")->text().isEmpty());
    // One row per stored word.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("wordRow")).size(), 2);
}

TEST_F(PronunciationPageTest, TheButtonsFollowTheFieldsAndHearItSpeaksAsTyped)
{
    pages.start();
    auto window = showPage();
    struct Case
    {
        QString word;
        QString sayAs;
        bool hear;
        bool add;
    };
    // Hear it needs either field to hold anything, even blanks; Add needs both fields to hold more
    // than blanks.
    const Case cases[] = {
        { QString(), QString(), false, false },
        { QStringLiteral("Lehigh"), QString(), true, false },
        { QString(), QStringLiteral("Lee-high"), true, false },
        { QStringLiteral("   "), QStringLiteral("\t"), true, false },
        { QStringLiteral("Lehigh"), QStringLiteral("Lee-high"), true, true },
    };
    for (const Case& c : cases) {
        field("wordLineEdit")->setText(c.word);
        field("sayAsLineEdit")->setText(c.sayAs);
        EXPECT_EQ(button("hearItButton")->isEnabled(), c.hear) << c.word.toStdString();
        EXPECT_EQ(button("addButton")->isEnabled(), c.add) << c.word.toStdString();
    }
    // A word without a spoken form: Return adds nothing, "Hear it" speaks the word.
    field("wordLineEdit")->setText(QStringLiteral("Nguyen"));
    field("sayAsLineEdit")->clear();
    // Return with an empty spoken form adds nothing and keeps the word in its field.
    QTest::keyClick(field("sayAsLineEdit"), Qt::Key_Return);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(field("wordLineEdit")->text(), QStringLiteral("Nguyen"));
    QTest::mouseClick(button("hearItButton"), Qt::LeftButton);
    // Lets the harness render what was asked before it is checked.
    pages.h.advance(0.05);
    EXPECT_TRUE(said("Nguyen"));
}

TEST_F(PronunciationPageTest, HearSaysTheRulesWordThroughTheRulesAndRemoveTakesItOut)
{
    pages.start();
    auto window = showPage();
    // With no words the page shows its empty label.
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("noWordsLabel")), nullptr);
    field("wordLineEdit")->setText(QStringLiteral("Lehigh"));
    field("sayAsLineEdit")->setText(QStringLiteral("Lee-high"));
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    auto* hear = page->findChild<QToolButton*>(QStringLiteral("hearWordToolButton"));
    ASSERT_NE(hear, nullptr);
    EXPECT_EQ(hear->toolTip(), QStringLiteral("Hear it"));
    // The name carries the word, so each row's buttons can be told apart.
    EXPECT_EQ(hear->accessibleName(), QStringLiteral("Hear Lehigh"));
    QTest::mouseClick(hear, Qt::LeftButton);
    pages.h.advance(0.05);
    EXPECT_TRUE(said("Lee-high")); // the word, spoken as the fix makes it sound

    auto* remove = page->findChild<QToolButton*>(QStringLiteral("removeWordToolButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove Lehigh"));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(stored().empty());
    // The empty label comes back once the last word goes.
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("noWordsLabel")), nullptr);
}

TEST_F(PronunciationPageTest, WithSharingOnEachAddedWordIsSentOnceAndRemovingSendsNothing)
{
    FakeHttpServer server;
    // Every POST to this route is answered 200 with an empty JSON object.
    server.route("POST", "/api/pronunciations", FakeReply::text(200, "{}"));
    // Set before start, so the page is built knowing the service and shows its checkbox.
    pages.h.service.serviceURL = QUrl(QString::fromStdString(server.baseUrl()));
    pages.start();
    auto window = showPage();
    auto* share = page->findChild<QCheckBox*>(QStringLiteral("shareCheckBox"));
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isChecked());
    QTest::mouseClick(share, Qt::LeftButton, {}, QPoint(6, share->height() / 2));
    EXPECT_TRUE(pages.h.settings().sharePronunciations());

    // The second word differs only in case, so it replaces the first in the list, yet each is
    // sent.
    for (const auto& [word, sayAs] : { std::pair { "Lehigh", "Lee-high" }, std::pair { "lehigh", "Lay-high" } }) {
        field("wordLineEdit")->setText(QString::fromUtf8(word));
        field("sayAsLineEdit")->setText(QString::fromUtf8(sayAs));
        QTest::mouseClick(button("addButton"), Qt::LeftButton);
    }
    // Waits for both posts to arrive before removing.
    ASSERT_TRUE(waitForRequests(server, 2));
    // The count checked next is still 2, so removing sends no request.
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("removeWordToolButton")), Qt::LeftButton);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // Sent side by side: they may arrive in either order.
    const auto sent = [&](const std::string& word, const std::string& sayAs) {
        // Matches the word and spoken form as JSON fields in a request body.
        return std::count_if(requests.begin(), requests.end(), [&](const FakeRequest& request) {
            return request.body.find("\"word\":\"" + word + "\"") != std::string::npos
                && request.body.find("\"sayAs\":\"" + sayAs + "\"") != std::string::npos;
        });
    };
    EXPECT_EQ(sent("Lehigh", "Lee-high"), 1);
    EXPECT_EQ(sent("lehigh", "Lay-high"), 1);
}

TEST_F(PronunciationPageTest, TheSharedSectionFollowsTheServiceAndTheStoredFixes)
{
    {
        // No service and nothing shared stored: neither the checkbox nor the section.
        PagesHarness plain;
        // A second harness with no service URL and no shared words.
        plain.start();
        auto* bare = new PronunciationPage(plain.context());
        auto window = plain.show(bare);
        EXPECT_EQ(bare->findChild<QCheckBox*>(), nullptr);
        EXPECT_EQ(bare->findChild<QWidget*>(QStringLiteral("sharedSection")), nullptr);
    }
    // No service but fixes stored earlier: the section without the checkbox.
    pages.start();
    // 250 shared words stored while no service is set.
    pages.h.settings().setSharedPronunciations(sharedRules(250));
    auto window = showPage();
    EXPECT_EQ(page->findChild<QCheckBox*>(), nullptr);
    ASSERT_NE(page->findChild<QWidget*>(QStringLiteral("sharedSection")), nullptr);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("sharedCountLabel"))->text(),
        QStringLiteral("250 words. Your own words always win."));
    auto* disclosure = page->findChild<QToolButton*>(QStringLiteral("showSharedToolButton"));
    ASSERT_TRUE(disclosure->isVisible());
    EXPECT_FALSE(disclosure->isChecked());
    QTest::mouseClick(disclosure, Qt::LeftButton);
    // Expanding shows only kSharedShown rows, not all 250.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("sharedWordRow")).size(), PronunciationPage::kSharedShown);

    // Not in use: the count stays, the list goes.
    QTest::mouseClick(page->findChild<Switch*>(QStringLiteral("useSharedSwitch")), Qt::LeftButton);
    EXPECT_FALSE(pages.h.settings().useSharedPronunciations());
    // The disclosure hides along with the list while the count stays.
    EXPECT_FALSE(disclosure->isVisible());
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("sharedCountLabel"))->isVisible());
}

TEST_F(PronunciationPageTest, Snapshots)
{
    FakeHttpServer server;
    // No routes are needed; the URL only makes the page show its sharing parts.
    pages.h.service.serviceURL = QUrl(QString::fromStdString(server.baseUrl()));
    pages.start();
    for (const Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        const QString suffix = appearance == Appearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // Both lists are emptied on each pass, since the settings persist between passes.
        pages.h.settings().setPronunciations({});
        pages.h.settings().setSharedPronunciations({});
        {
            auto window = showPage(appearance);
            PagesHarness::snapshot(*window, QStringLiteral("page-pronunciation-empty") + suffix);
        }
        pages.h.settings().setPronunciations({ PronunciationRule { createUuid(), u"Lehigh", u"Lee-high" },
            PronunciationRule { createUuid(), u"Nguyen", u"win" },
            PronunciationRule { createUuid(), u"SQL", u"sequel" } });
        // Twelve shared words for the filled image.
        pages.h.settings().setSharedPronunciations(sharedRules(12));
        auto window = showPage(appearance);
        // Opened so the image shows the shared list.
        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("showSharedToolButton")), Qt::LeftButton);
        PagesHarness::snapshot(*window, QStringLiteral("page-pronunciation") + suffix);
    }
}
