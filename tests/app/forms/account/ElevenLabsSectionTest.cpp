/*
 * Exercises ElevenLabsSection, the widget form of the ElevenLabs card, in a window of the
 * dashboard's form width over the harness coordinator and a fake server. start routes voices,
 * subscription and library fixtures, optionally stores the key, starts the harness, turns on
 * reduce motion and shows the window. settle pumps the event loop until the section's model and
 * the coordinator are idle. Tests drive the widgets by typing, clicking or emitting activated and
 * returnPressed, and check visibility, row values, settings and the keychain. allTexts gathers
 * every shown or announced string to prove the key appears in none, and saveScreenshots writes
 * light and dark images.
 */
#include "forms/account/ElevenLabsSection.h"

#include "AsyncTestSupport.h"
#include "HttpTestSupport.h"
#include "coordinator/CoordinatorHarness.h"
#include "desktop/FakeDesktopSettings.h"
#include "forms/account/ElevenLabsAccountModel.h"
#include "forms/account/LibraryRow.h"
#include "forms/account/MyVoicesList.h"
#include "forms/account/VoiceLibrary.h"
#include "ui/CardWidgets.h"
#include "ui/FormSection.h"
#include "ui/Format.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/Theme.h"
#include "voices/VoiceRow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// A distinctive key, so a substring search over all widget texts can show it is never displayed.
constexpr const char* kKey = "sk-section-secret-31337";

// The card in a window of the dashboard's form width, over the coordinator on test doubles and the
// fake server.
class ElevenLabsSectionTest : public ::testing::Test
{
protected:
    void start(bool withKey, const std::string& subscription = "card/subscription-free.json")
    {
        server.route("GET", "/v2/voices", FakeReply::fixture(200, "card/voices.json"));
        server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, subscription));
        server.route("GET", "/v1/shared-voices", FakeReply::fixture(200, "card/library.json"));
        h.service.elevenLabsURL = test::urlOf(server, "");
        if (withKey) {
            h.storeElevenKey(kKey);
        }
        h.start();
        // Set before the section is built, so the section starts with reduce motion already on.
        desktop.setReduceMotion(true);
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        // A 20-pixel margin around the card in a 640-pixel-wide window; the stretch keeps the card
        // at the top.
        layout->setContentsMargins(20, 20, 20, 20);
        section = new ElevenLabsSection(h.coordinator(), h.settings(), h.logger, desktop, window.get());
        layout->addWidget(section);
        layout->addStretch(1);
        window->resize(640, 900);
        window->show();
    }

    void settle()
    {
        const QDeadlineTimer deadline(5000);
        while ((section->model().runningTasks() > 0 || h.coordinator().runningTasks() > 0) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        ASSERT_EQ(section->model().runningTasks(), 0);
        // One more pass after the tasks end delivers events they posted, so widget visibility and
        // text are current for the asserts.
        QCoreApplication::processEvents();
    }

    // Saves the window in both appearances for a look by eye.
    void saveScreenshots(const QString& name)
    {
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
            Theme::setAppearance(window.get(), appearance);
            window->adjustSize();
            // adjustSize shrinks the window to its content, and the width is then set back to 640.
            // The image holds the whole card at form width.
            window->resize(640, window->sizeHint().height());
            QCoreApplication::processEvents();
            const QString suffix = appearance == Appearance::Dark ? QStringLiteral("-dark") : QString();
            EXPECT_TRUE(window->grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/") + name + suffix + ".png"));
        }
        // The window returns to the light appearance so that later steps run as before the
        // screenshots.
        Theme::setAppearance(window.get(), Appearance::Light);
    }

    FakeHttpServer server;
    test::CoordinatorHarness h;
    FakeDesktopSettings desktop;
    std::unique_ptr<QWidget> window;
    ElevenLabsSection* section = nullptr;
};

// Every text a widget in the tree shows or announces: the key must be in none of them.
QStringList allTexts(QWidget* root)
{
    // Gathers tooltips, accessible names and descriptions, window titles, label and button texts,
    // plus the name and value the accessibility interface reports.
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        }
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget)) {
            texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Value);
        }
    }
    return texts;
}

TEST_F(ElevenLabsSectionTest, KeyEntryMasksTheKeyAndConnects)
{
    start(false);
    EXPECT_TRUE(section->keyEntry()->isVisible());
    EXPECT_FALSE(section->voicesSection()->isVisible());
    EXPECT_FALSE(section->onlineSwitch()->isVisible());
    QLineEdit* field = section->keyField();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(
        field->inputMethodHints().testFlags(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText));
    EXPECT_EQ(field->accessibleName(), "API key");

    const struct
    {
        QString typed;
        bool enabled;
    } cases[] = { { "", false }, { " \t ", false }, { "\n", true }, { " sk-1 ", true } };
    for (const auto& c : cases) {
        field->clear();
        field->insert(c.typed);
        EXPECT_EQ(section->connectButton()->isEnabled(), c.enabled) << c.typed.toStdString();
    }
    saveScreenshots(QStringLiteral("elevenlabs-card-key-entry"));

    field->clear();
    field->insert(QString("  %1\n").arg(kKey));
    // Checked while the key is still in the field and before Connect is clicked.
    EXPECT_FALSE(allTexts(window.get()).join('\n').contains(kKey)) << "the typed key shows nowhere";
    section->connectButton()->click();
    // The field is emptied by the click itself, before the save finishes.
    EXPECT_TRUE(field->text().isEmpty()) << "the field lets go of the key at once";
    settle();
    EXPECT_EQ(h.keychain.item("com.sayloft.app", "elevenlabs"), std::optional<std::string>(kKey));
    EXPECT_FALSE(section->keyEntry()->isVisible());
    EXPECT_TRUE(section->voicesSection()->isVisible());
    EXPECT_EQ(section->myVoices()->shownRows().size(), 4u);
    EXPECT_TRUE(section->usageRow()->isVisible());
    // The free fixture leaves 7500 characters, shown grouped in the current locale.
    EXPECT_EQ(section->charactersLeft()->text(), Format::grouped(7500, QLocale()));
    EXPECT_EQ(section->usageBar()->width(), 120);
    EXPECT_EQ(section->usageBar()->value(), 250);
    EXPECT_FALSE(allTexts(window.get()).join('\n').contains(kKey));
}

TEST_F(ElevenLabsSectionTest, ARefusedKeyIsReportedUnderTheField)
{
    start(false);
    h.keychain.setStoreFailure(KeychainStatus::Error);
    section->keyField()->insert(kKey);
    // The return key takes the same save path as the Connect button.
    emit section->keyField()->returnPressed();
    settle();
    EXPECT_TRUE(section->keyEntry()->isVisible());
    EXPECT_TRUE(section->keyField()->text().isEmpty());
    EXPECT_TRUE(section->keyStatusLine()->isVisible());
    EXPECT_EQ(section->keyStatusLine()->message(), "Couldn't save the key to the keyring");
    saveScreenshots(QStringLiteral("elevenlabs-card-refused"));
}

TEST_F(ElevenLabsSectionTest, TheConnectedCardOnAFreePlan)
{
    start(true);
    settle();
    EXPECT_FALSE(section->keyEntry()->isVisible());
    Switch* online = section->onlineSwitch();
    EXPECT_FALSE(online->isEnabled()) << "no voice chosen yet";
    EXPECT_EQ(online->text(), "Read with an ElevenLabs voice");
    EXPECT_EQ(section->quality()->currentIndex(), 0);
    // Nothing has gone wrong yet, so the status line is hidden.
    EXPECT_FALSE(section->statusLine()->isVisible());
    EXPECT_EQ(section->voicesSection()->footerLabel()->isHidden(), false) << "the free plan's footer";

    // Rows: code-point order, locked voice badged and not choosable, unsafe preview left out.
    const auto rows = section->myVoices()->shownRows();
    ASSERT_EQ(rows.size(), 4u);
    // Names are shown as the fixture gives them, markup included. On the free plan Zed carries the
    // "Paid plan" badge and is disabled but keeps its preview.
    EXPECT_EQ(rows[0]->values().name, "<b>Eve</b>");
    EXPECT_EQ(rows[2]->values().name, "Zed");
    EXPECT_EQ(rows[2]->values().badge, QString("Paid plan"));
    EXPECT_FALSE(rows[2]->values().enabled);
    EXPECT_TRUE(rows[2]->values().preview) << "a locked voice can still be heard";
    EXPECT_FALSE(rows[3]->values().preview) << "bob's sample is a local file";
    // Activating the locked row changes nothing. Activating bob's row chooses v-bob, turns
    // ElevenLabs on and enables and checks the switch.
    rows[2]->activate();
    EXPECT_FALSE(h.settings().elevenVoiceID()) << "a locked voice cannot be chosen";
    rows[3]->activate();
    EXPECT_EQ(h.settings().elevenVoiceID(), std::optional<std::string>("v-bob"));
    EXPECT_TRUE(h.settings().elevenEnabled());
    EXPECT_TRUE(section->myVoices()->shownRows()[3]->values().selected);
    EXPECT_TRUE(online->isEnabled());
    EXPECT_TRUE(online->isChecked());
    EXPECT_EQ(online->text(), "Read with bob");
    // preview is a callable on the row values; calling it marks that row as playing.
    rows[0]->values().preview();
    EXPECT_TRUE(section->myVoices()->shownRows()[0]->values().playing);
    saveScreenshots(QStringLiteral("elevenlabs-card-connected"));

    // Quality and the status line.
    emit section->quality()->activated(1);
    // Quality segment 1 stores "eleven_v4".
    EXPECT_EQ(h.settings().elevenModel(), "eleven_v4");
    server.route("GET", "/v2/voices", FakeReply::text(401, ""));
    // The refresh gets a 401; the message shows on the status line while the four earlier rows
    // stay.
    section->myVoices()->refreshButton()->click();
    settle();
    EXPECT_EQ(section->statusLine()->message(), "ElevenLabs rejected the API key");
    EXPECT_EQ(section->myVoices()->shownRows().size(), 4u) << "the earlier voices stay";

    // Remove key: back to key entry, the account gone, the online voice off.
    section->removeButton()->click();
    // After settling, key entry is back, the voices section is hidden, ElevenLabs is off and the
    // coordinator holds no key.
    settle();
    EXPECT_TRUE(section->keyEntry()->isVisible());
    EXPECT_FALSE(section->voicesSection()->isVisible());
    EXPECT_FALSE(h.settings().elevenEnabled());
    EXPECT_FALSE(h.coordinator().elevenKey());
}

TEST_F(ElevenLabsSectionTest, SearchingMyVoicesReusesRows)
{
    start(true, "subscription.json");
    settle();
    MyVoicesList* list = section->myVoices();
    ASSERT_EQ(list->shownRows().size(), 4u);
    // The filter trims and ignores case: "  BRITISH " leaves only Zed. On the paid plan Zed has no
    // badge.
    list->searchField()->setText(QStringLiteral("  BRITISH "));
    ASSERT_EQ(list->shownRows().size(), 1u);
    EXPECT_EQ(list->shownRows()[0]->values().name, "Zed");
    EXPECT_FALSE(list->shownRows()[0]->values().badge) << "a paid plan locks nothing";
    list->searchField()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(list->shownRows().empty());
    list->searchField()->clear();
    // The narrators filter leaves Ann and Zed, in code-point order.
    list->narratorsButton()->click();
    std::vector<QString> names;
    for (VoiceRow* row : list->shownRows()) {
        names.push_back(row->values().name);
    }
    EXPECT_EQ(names, (std::vector<QString> { "Ann", "Zed" })) << "deep and audiobook";
    // All filtering hides and shows the four rows made at first load; no new row is built.
    EXPECT_EQ(list->rowsMade(), 4u) << "filtering reuses the rows it made";
}

TEST_F(ElevenLabsSectionTest, TheLibraryIsSearchedOnceAndAddsAVoice)
{
    start(true, "subscription.json");
    settle();
    // Control index 1 shows the library, whose first visit sends one search.
    emit section->showControl()->activated(1);
    settle();
    const auto requests = [this] {
        std::size_t count = 0;
        for (const auto& r : server.requests()) {
            count += r.path == "/v1/shared-voices" ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(requests(), 1u);
    emit section->showControl()->activated(0);
    emit section->showControl()->activated(1);
    settle();
    EXPECT_EQ(requests(), 1u) << "later visits send no search";

    VoiceLibrary* library = section->library();
    const auto rows = library->shownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->nameLabel()->fullText(), "Grandpa Spuds");
    // The user count is shown abbreviated; the second row's count is below 1, so its label is
    // hidden.
    EXPECT_EQ(rows[0]->usersLabel()->text(), "41K users");
    EXPECT_TRUE(rows[1]->usersLabel()->isHidden()) << "no count below 1";
    // Zed is already in the account's voices, so its library row reads Added, while Grandpa Spuds
    // can still be added.
    EXPECT_EQ(rows[1]->state(), ElevenLabsVoiceLists::LibraryState::Added) << "Zed is in the account";
    EXPECT_EQ(rows[0]->state(), ElevenLabsVoiceLists::LibraryState::Add);
    // Other users' names: plain text everywhere, an escaped tooltip, no preview over plain http.
    EXPECT_EQ(rows[2]->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows[2]->sampleButton()->toolTip(), "<qt>Preview &lt;img src=x onerror=alert(1)&gt;</qt>");
    EXPECT_TRUE(rows[2]->sampleButton()->isHidden());

    server.route("POST", "/v1/voices/add/owner-1/lib-spuds", FakeReply::fixture(200, "card/voice-added.json"));
    server.route("GET", "/v2/voices", FakeReply::fixture(200, "card/voices-after-add.json"));
    // The row shows Adding right after the click. After the POST and the reload it shows Added,
    // and the new voice is chosen with the name from the add.
    rows[0]->addButton()->click();
    EXPECT_EQ(rows[0]->state(), ElevenLabsVoiceLists::LibraryState::Adding);
    settle();
    EXPECT_EQ(rows[0]->state(), ElevenLabsVoiceLists::LibraryState::Added);
    EXPECT_EQ(h.settings().elevenVoiceID(), std::optional<std::string>("lib-spuds"));
    EXPECT_EQ(h.settings().elevenVoiceName(), std::optional<std::string>("Grandpa Spuds - storyteller"));
    saveScreenshots(QStringLiteral("elevenlabs-voice-library"));
    // Switching back to My Voices before the second screenshot, so it shows the list that now
    // holds the added voice.
    emit section->showControl()->activated(0);
    QCoreApplication::processEvents();
    saveScreenshots(QStringLiteral("elevenlabs-my-voices"));
}

} // namespace
} // namespace sayloft
