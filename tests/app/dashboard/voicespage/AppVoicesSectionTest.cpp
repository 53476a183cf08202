/*
 * Tests the section that gives applications their own voices, built over a test context whose fake
 * synthesizer offers two system voices, whose fake workspace reports two running applications and
 * whose stats hold one listen in Mail. The helpers read the section's add menu after emitting
 * aboutToShow, and they read a voice combo box with separators shown as "—". Each test drives the
 * section through the coordinator's settings and checks both the widgets and the stored rules. The
 * tests cover offering applications, adding them from the menu or from a chosen desktop file, each
 * rule's voice choices, the voice used for a reading, and removal.
 */
#include "dashboard/voicespage/AppVoicesSection.h"

#include "dashboard/DashboardTestContext.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sayloft::test {
namespace {

using Voice = AppVoiceRule::Voice;

// The section over the coordinator on test doubles, with system voices, a history and running
// applications to offer.
class AppVoicesSectionTest : public ::testing::Test
{
protected:
    AppVoicesSectionTest()
    {
        // The second argument makes "en-us" the synthesizer's default, which is why a rule added
        // with no main voice set gets en-us.
        h.synthesizer.setVoices(
            { defaultVoice("en-us", "English (America)"), defaultVoice("en-gb", "English (Great Britain)") }, "en-us");
        // The running Mail shares its bundle ID with the listen below, so the menu is expected to
        // list it once, under the history's name "Mail" rather than "Mail (running)".
        h.workspace.setRunningRegular({
            ApplicationInfo { 11, "org.example.Editor", "Editor", std::nullopt },
            ApplicationInfo { 12, "org.example.Mail", "Mail (running)", std::nullopt },
        });
        // A single listen puts Mail into the recent history, which the menu offers ahead of
        // running applications.
        ListenEntry mail;
        mail.id = "A";
        mail.appName = u"Mail";
        mail.words = 10;
        mail.bundleID = u"org.example.Mail";
        h.coordinator().stats().addEntry(mail);
    }

    DashboardContext context() { return t.context(); }

    QStringList menuTitles(AppVoicesSection& section)
    {
        // The signal is emitted before each read so the section can fill the menu for the current
        // rules; without it, the titles could reflect an earlier state.
        emit section.addMenu()->aboutToShow();
        QStringList titles;
        for (QAction* action : section.addMenu()->actions()) {
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return titles;
    }

    QAction* menuAction(AppVoicesSection& section, const QString& title)
    {
        emit section.addMenu()->aboutToShow();
        for (QAction* action : section.addMenu()->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }

    static QStringList items(QComboBox* menu)
    {
        QStringList texts;
        for (int i = 0; i < menu->count(); ++i) {
            // Entries without item data are separators, so they show up in the list as "—".
            texts << (menu->itemData(i).isValid() ? menu->itemText(i) : QStringLiteral("—"));
        }
        return texts;
    }

    DashboardTestContext t;
    CoordinatorHarness& h = t.h;
};

TEST_F(AppVoicesSectionTest, OfferedApplicationsBecomeRulesAndRulesGoAway)
{
    const DashboardContext c = context();
    AppVoicesSection section(c);
    EXPECT_FALSE(section.emptyLine()->isHidden());
    EXPECT_EQ(menuTitles(section), (QStringList { "Mail", "Editor", "—", QString::fromUtf8("Choose an app\u2026") }))
        << "the recent listen first, the running app once";

    // Setting the main voice before adding the rule checks that a new rule starts with the main
    // voice, en-gb here.
    h.settings().setVoiceIdentifier("en-gb");
    QAction* mail = menuAction(section, "Mail");
    ASSERT_TRUE(mail);
    mail->trigger();
    EXPECT_EQ(h.settings().appVoices(),
        (std::vector<AppVoiceRule> { { "org.example.Mail", "Mail", Voice::apple("en-gb") } }));
    EXPECT_TRUE(section.emptyLine()->isHidden());
    EXPECT_EQ(menuTitles(section), (QStringList { "Editor", "—", QString::fromUtf8("Choose an app\u2026") }));

    // The rule's voice menu: the system voices, and with a key and a chosen voice the online one.
    ASSERT_EQ(section.voiceMenus().size(), 1u);
    QComboBox* voices = section.voiceMenus().front();
    EXPECT_EQ(voices->width(), 210);
    EXPECT_EQ(voices->accessibleName(), "Voice for Mail");
    EXPECT_EQ(items(voices), (QStringList { "English (America)", "English (Great Britain)" }));
    EXPECT_EQ(voices->currentText(), "English (Great Britain)");
    // An online voice ID and name are chosen, but without a key the combo box must still hold only
    // the two system voices.
    h.settings().setElevenVoiceID("v1");
    h.settings().setElevenVoiceName("Zed - calm");
    EXPECT_EQ(items(voices).size(), 2) << "no key yet";
    // Once the key is set and the coordinator settles, the box gains a separator and the online
    // voice, named by its short name "Zed" cut at " - ".
    h.coordinator().setElevenKey(QString("sk-test"));
    h.settle();
    EXPECT_EQ(items(voices), (QStringList { "English (America)", "English (Great Britain)", "—", "Zed (ElevenLabs)" }));
    EXPECT_EQ(voices->currentText(), "English (Great Britain)");
    section.setAutoFillBackground(true);
    section.resize(640, section.sizeHint().height());
    section.show();
    // The screenshot folder is created first so that saving the grab does not fail on a missing
    // directory.
    QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
    EXPECT_TRUE(section.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/voice-by-app.png")));

    // A reading in Mail speaks with the rule's voice.
    h.coordinator().selectVoiceFor(std::string("org.example.Mail"));
    EXPECT_EQ(h.coordinator().session().voiceIdentifier(), std::optional<std::string>("en-gb"));
    // setCurrentIndex alone does not emit activated, so the test emits it itself to stand for the
    // user's choice.
    voices->setCurrentIndex(0);
    emit voices->activated(0);
    EXPECT_EQ(h.settings().appVoices().front().voice, Voice::apple("en-us"));
    h.coordinator().selectVoiceFor(std::string("org.example.Mail"));
    EXPECT_EQ(h.coordinator().session().voiceIdentifier(), std::optional<std::string>("en-us"));

    // Removing it: gone at once, the empty line is back.
    ASSERT_EQ(section.removeButtons().size(), 1u);
    EXPECT_EQ(section.removeButtons().front()->accessibleName(), "Remove Mail");
    static_cast<QAbstractButton*>(section.removeButtons().front())->click();
    // Flushes deferred deletions so that widgets of the removed row, deleted later, are gone
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(h.settings().appVoices().empty());
    EXPECT_TRUE(section.voiceMenus().empty());
    EXPECT_FALSE(section.emptyLine()->isHidden());
}

TEST_F(AppVoicesSectionTest, TheOnlineVoiceOptionFollowsTheKeyAndTheChosenVoice)
{
    // The rule exists before the section is built. Even with no key and no online voice name, it
    // keeps its option, labelled "ElevenLabs".
    h.settings().setAppVoices({ { "org.example.Browser", "Browser", Voice::eleven() } });
    const DashboardContext c = context();
    AppVoicesSection section(c);
    QComboBox* voices = section.voiceMenus().front();
    EXPECT_EQ(
        items(voices), (QStringList { "English (America)", "English (Great Britain)", "—", "ElevenLabs (ElevenLabs)" }))
        << "an online rule keeps its option without a key";
    EXPECT_EQ(voices->currentText(), "ElevenLabs (ElevenLabs)");
    // Renaming the online voice updates the last item in place, shortened to "Zed".
    h.settings().setElevenVoiceName("Zed - calm narrator");
    EXPECT_EQ(voices->itemText(voices->count() - 1), "Zed (ElevenLabs)");

    // A system voice that is no longer installed shows no choice.
    h.settings().setAppVoices({ { "org.example.Browser", "Browser", Voice::apple("gone") } });
    voices = section.voiceMenus().front();
    EXPECT_EQ(voices->currentIndex(), -1);
}

TEST_F(AppVoicesSectionTest, ChoosingADesktopFile)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("org.example.Picked.desktop");
    // Markup in the Name field checks that the name is stored as written and later shown as plain
    // text.
    std::ofstream(file.toStdString()) << "[Desktop Entry]\nType=Application\nName=Picked <b>App</b>\nExec=picked\n";
    const DashboardContext c = context();
    AppVoicesSection section(c);
    // The fake chooser hands out the answers in turn: a cancel, then the same file twice, so the
    // third choose hits an existing rule.
    std::vector<std::optional<QString>> answers { std::nullopt, file, file };
    section.setFileChooser([&answers](QWidget*, const QString&) {
        const std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });

    section.choose(); // cancelled
    EXPECT_TRUE(h.settings().appVoices().empty());
    section.choose();
    ASSERT_EQ(h.settings().appVoices().size(), 1u);
    // The bundle ID comes from the file's base name without the ".desktop" suffix.
    EXPECT_EQ(h.settings().appVoices().front().bundleID, "org.example.Picked");
    EXPECT_EQ(h.settings().appVoices().front().appName, "Picked <b>App</b>");
    EXPECT_EQ(h.settings().appVoices().front().voice, Voice::apple("en-us")) << "no main voice: the first featured";
    section.choose(); // already has a rule
    EXPECT_EQ(h.settings().appVoices().size(), 1u);
    const auto labels = section.findChildren<QLabel*>();
    const bool plain = std::any_of(labels.begin(), labels.end(),
        [](QLabel* label) { return label->text() == "Picked <b>App</b>" && label->textFormat() == Qt::PlainText; });
    EXPECT_TRUE(plain) << "an application's name is shown as plain text";
}

} // namespace
} // namespace sayloft::test
