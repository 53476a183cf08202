/*
 * Drives SettingsView over a CoordinatorHarness of doubles: synthesizer, capture, permissions,
 * hotkeys and defaults. Its login item is a FakeLoginItem, or a real XdgAutostartLoginItem writing
 * into a temporary directory, and the fixture counts the host actions. Most tests call open(),
 * which starts the coordinator once, registers its hotkeys and shows a fresh form. The test then
 * finds widgets by object name, clicks or picks as a user would, and checks the stored settings,
 * the coordinator's recorded calls and what stays visible. No timer runs the permission and login
 * poll, so tests call tick() where they need it. Wayland cases build a harness of their own per
 * row and show the form over it with openOver().
 */
#include "forms/SettingsView.h"

#include "AsyncTestSupport.h"
#include "Stopwatch.h"
#include "common/WaylandGuide.h"
#include "coordinator/CoordinatorHarness.h"
#include "forms/DiagnosticsSection.h"
#include "forms/GeneralSection.h"
#include "forms/HotkeyPicker.h"
#include "forms/PermissionRow.h"
#include "forms/PermissionsSection.h"
#include "forms/PrivacySection.h"
#include "forms/ReadingSection.h"
#include "forms/ShortcutsSection.h"
#include "forms/VoicePaceSection.h"
#include "desktop/FakeCustomShortcuts.h"
#include "login/FakeLoginItem.h"
#include "login/XdgAutostartLoginItem.h"
#include "speech/PaceCalibrator.h"
#include "ui/Switch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sayloft {
namespace {

using test::CoordinatorHarness;

// The form over the coordinator's doubles, a fake login item and scripted host actions.
class SettingsViewTest : public ::testing::Test
{
protected:
    // Two installed voices with "v/en-gb" as the default; the voice picker test counts on these
    // two plus its "System Default" row, three in all.
    void SetUp() override
    {
        h.synthesizer.setVoices(
            { { "v/en-gb", "Alba", "en-GB", "Enhanced" }, { "v/fr", "Amélie", "fr-FR", "Default" } }, "v/en-gb");
    }

    // When a test sets realLoginItem it replaces the fake for the next open(). The host callbacks
    // only count into setupOpened and relaunched. The desktop-file chooser answers with
    // chosenFile, so an empty optional plays a cancelled dialog.
    SettingsServices services()
    {
        return SettingsServices {
            .coordinator = h.coordinator(),
            .settings = h.settings(),
            .ports = h.ports(),
            .loginItem = realLoginItem ? static_cast<LoginItem*>(realLoginItem.get()) : loginItem.get(),
            .installed = installed,
            .openSetup = [this] { ++setupOpened; },
            .relaunch = [this] { ++relaunched; },
            .chooseDesktopFile = [this](QWidget*, const QString&) { return chosenFile; },
        };
    }

    // Starts the coordinator (unless started) and shows a new form.
    SettingsView& open()
    {
        // Tests that start the harness themselves set started first, so open() neither starts it
        // twice nor registers hotkeys a second time; the shortcut test depends on this to count
        // registrations from zero.
        if (!started) {
            h.start();
            h.coordinator().registerHotkeys();
            started = true;
        }
        // Assigning to the unique_ptr destroys any earlier form, so at most one form stays shown
        // after each open().
        view = std::make_unique<SettingsView>(services());
        view->resize(SettingsView::kIdealWidth, 1400);
        // shows() relies on isVisible(), which is false for every child of a window never shown.
        view->show();
        return *view;
    }

    // Finds a descendant by object name; a missing one records a failure naming it and returns
    // null.
    template <typename T> T* child(const char* name)
    {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // True only if the widget and every ancestor up to the form are shown.
    bool shows(const char* name) { return child<QWidget>(name)->isVisible(); }
    // What assistive technology hears of a permission row's mark.
    static QString markName(const PermissionRow* row)
    {
        // Returns the accessible name of the first label that has one, or an empty string when no
        // label in the row has one.
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->accessibleName().isEmpty()) {
                return label->accessibleName();
            }
        }
        return {};
    }
    // The ticks the form runs.
    void tick() { view->pollTick(); }
    // Shows a new form over `w`, a session of its own, with no login item to offer.
    void openOver(CoordinatorHarness& w)
    {
        // Passes noLogin rather than the fixture's loginItem, leaving that fake's call list
        // untouched, and leaves every host callback empty.
        view = std::make_unique<SettingsView>(SettingsServices {
            .coordinator = w.coordinator(),
            .settings = w.settings(),
            .ports = w.ports(),
            .loginItem = &noLogin,
            .openSetup = {},
            .relaunch = {},
            .chooseDesktopFile = {},
        });
        view->resize(SettingsView::kIdealWidth, 1400);
        view->show();
    }

    // The default harness; tests that need another session, desktop or route build their own.
    CoordinatorHarness h;
    std::unique_ptr<FakeLoginItem> loginItem = std::make_unique<FakeLoginItem>();
    std::unique_ptr<XdgAutostartLoginItem> realLoginItem; // used instead of the fake when set
    FakeLoginItem& login() { return *loginItem; }
    // A second fake, given only to forms opened with openOver().
    FakeLoginItem noLogin;
    // Read by services() at each open(); a test clears it before open() to show an uninstalled
    // copy.
    bool installed = true;
    bool started = false;
    int setupOpened = 0;
    int relaunched = 0;
    // An empty value makes the chooser answer as if the dialog was cancelled.
    std::optional<QString> chosenFile;
    std::unique_ptr<SettingsView> view;
};

// Checks the form's minimum size, the seven sections' top-to-bottom order, the light paper
// background and that polling follows visibility.
TEST_F(SettingsViewTest, SevenSectionsInOrderOnPaperAndThePollOnlyWhileShown)
{
    SettingsView& form = open();
    EXPECT_GE(form.minimumWidth(), 520);
    EXPECT_GE(form.minimumHeight(), 500);
    const std::vector<QWidget*> sections { form.findChild<PermissionsSection*>(), form.findChild<GeneralSection*>(),
        form.findChild<VoicePaceSection*>(), form.findChild<ShortcutsSection*>(), form.findChild<PrivacySection*>(),
        form.findChild<ReadingSection*>(), form.findChild<DiagnosticsSection*>() };
    // Compares each section's top edge with the one before, so all seven must stand in this order.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        ASSERT_NE(sections[i], nullptr);
        EXPECT_LT(sections[i - 1]->y(), sections[i]->y()) << i;
    }
    // A pixel two points in from the bottom-left corner samples the form's own background, which
    // must be the light Paper colour.
    EXPECT_EQ(
        form.grab().toImage().pixelColor(2, form.height() - 2), Theme::color(ThemeColor::Paper, Appearance::Light));

    EXPECT_TRUE(form.isPolling());
    // Hiding stops the poll and showing starts it again, with no new form.
    form.hide();
    EXPECT_FALSE(form.isPolling());
    form.show();
    EXPECT_TRUE(form.isPolling());
}

// Walks three poll ticks through changes to accessibility, screen capture and login status, and
// checks each row, button and label after the tick.
TEST_F(SettingsViewTest, PollTicksFollowThePermissionsAndTheLoginItem)
{
    // With capture refused from the start, the relaunch note and its button are shown before any
    // tick.
    h.capture.setCapturePermission(false);
    open();
    EXPECT_FALSE(child<PermissionRow>("accessibilityPermissionRow")->isGranted());
    EXPECT_TRUE(shows("accessibilityGrantButton"));
    EXPECT_FALSE(shows("screenRecordingGrantButton")) << "nothing to grant on this desktop";
    EXPECT_TRUE(shows("relaunchNoteLabel"));
    EXPECT_TRUE(shows("relaunchButton"));

    // A refused change leaves its message; no tick clears it.
    login().failNext("Could not write the entry");
    // The fake fails this one change, leaving an error message that the later ticks must not
    // clear.
    child<QAbstractButton>("startAtLoginSwitch")->click();
    const QString error = child<QLabel>("loginErrorLabel")->text();
    EXPECT_FALSE(error.isEmpty());

    const struct
    {
        bool accessibility;
        bool capture;
        std::optional<LoginItem::Status> login;
    } ticks[] = {
        { true, false, LoginItem::Status::Enabled },
        { true, true, LoginItem::Status::RequiresApproval },
        { false, true, std::nullopt },
    };
    // Each row sets the accessibility flag first, then capture and login status, then ticks; the
    // login status nullopt stands for an item never registered.
    for (const auto& entry : ticks) {
        SCOPED_TRACE(testing::Message() << entry.accessibility << entry.capture);
        h.accessibilityPermission.setEnabled(entry.accessibility);
        // The flag's announcement shows at once; the rest waits for the tick.
        EXPECT_EQ(child<PermissionRow>("accessibilityPermissionRow")->isGranted(), entry.accessibility);
        // The grant button follows the flag's announcement at once, before any tick.
        EXPECT_EQ(shows("accessibilityGrantButton"), !entry.accessibility);
        h.capture.setCapturePermission(entry.capture);
        login().setStatus(entry.login);
        tick();
        EXPECT_EQ(child<PermissionRow>("accessibilityPermissionRow")->isGranted(), entry.accessibility);
        // What is so in this X11 session: the bus on or off, the screen shown or not.
        EXPECT_EQ(markName(child<PermissionRow>("accessibilityPermissionRow")), entry.accessibility ? "On" : "Off");
        // For screen capture the row's accessible mark and its state text give the same words.
        EXPECT_EQ(
            markName(child<PermissionRow>("screenRecordingPermissionRow")), entry.capture ? "Available" : "Not available");
        EXPECT_EQ(child<PermissionRow>("screenRecordingPermissionRow")->stateText(),
            entry.capture ? "Available" : "Not available");
        EXPECT_EQ(shows("accessibilityGrantButton"), !entry.accessibility);
        EXPECT_FALSE(shows("screenRecordingGrantButton"));
        EXPECT_EQ(shows("relaunchNoteLabel"), !entry.capture);
        EXPECT_EQ(shows("relaunchButton"), !entry.capture);
        // For an empty status the label must read as NotRegistered, the fallback value_or gives.
        const LoginItem::Status status = entry.login.value_or(LoginItem::Status::NotRegistered);
        EXPECT_EQ(child<QLabel>("loginStatusLabel")->text(), LoginStatus::text(status));
        // The button that opens the desktop's login items appears only while approval is required.
        EXPECT_EQ(shows("openLoginItemsButton"), status == LoginItem::Status::RequiresApproval);
        // The switch keeps its value: only a change made with it moves it.
        EXPECT_FALSE(child<QAbstractButton>("startAtLoginSwitch")->isChecked());
        EXPECT_EQ(child<QLabel>("loginErrorLabel")->text(), error);
        EXPECT_TRUE(shows("loginErrorLabel"));
    }
    // One call in all, the failed request to turn on; no tick wrote to the login item.
    EXPECT_EQ(login().calls(), std::vector<bool> { true });
}

// With the accessibility prompt declined, the grant button prompts once and also starts one
// program through the workspace; setup and relaunch each reach their host callback once.
TEST_F(SettingsViewTest, RequestsAndHostActions)
{
    h.capture.setCapturePermission(false);
    h.workspace.setStartResult(true);
    h.accessibilityPermission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Decline);
    open();
    child<QPushButton>("accessibilityGrantButton")->click();
    EXPECT_EQ(h.accessibilityPermission.promptCount(), 1);
    // Still off: the desktop's accessibility settings open too. The row changes only at the next tick.
    EXPECT_EQ(h.workspace.programStarts().size(), 1);
    // The row changes only on a later tick, so right after the decline it still shows not granted.
    EXPECT_FALSE(child<PermissionRow>("accessibilityPermissionRow")->isGranted());

    child<QPushButton>("setupGuideButton")->click();
    child<QPushButton>("relaunchButton")->click();
    EXPECT_EQ(setupOpened, 1);
    EXPECT_EQ(relaunched, 1);
}

// Each row clicks the start-at-login switch once against a fresh fake and checks the switch, the
// error label, the approval button and the stored choice.
TEST_F(SettingsViewTest, StartAtLoginSwitch)
{
    using Status = LoginItem::Status;
    // failure makes the fake refuse the next change; after is the status it reports once the
    // change is made; the last three fields are what the form should then show.
    const struct
    {
        const char* name;
        std::optional<std::string> failure;
        std::optional<Status> after;
        bool checked;
        bool error;
        bool approvalRow;
    } cases[] = {
        { "success", std::nullopt, std::nullopt, true, false, false },
        { "refused", "Could not write the entry", std::nullopt, false, true, false },
        { "needs approval", std::nullopt, Status::RequiresApproval, true, false, true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The form is destroyed before its login item is replaced, since the form holds a pointer
        // to the item it was built with.
        view.reset();
        loginItem = std::make_unique<FakeLoginItem>();
        // Clears the recorded writes so the check for the stored choice sees only this row's
        // writes.
        h.defaults.clearWrites();
        open();
        EXPECT_FALSE(shows("loginErrorLabel"));
        EXPECT_FALSE(shows("openLoginItemsButton"));
        if (entry.failure) {
            login().failNext(*entry.failure);
        }
        login().setStatus(entry.after);
        auto* toggle = child<QAbstractButton>("startAtLoginSwitch");
        toggle->click();
        EXPECT_EQ(login().calls(), std::vector<bool> { true });
        EXPECT_EQ(toggle->isChecked(), entry.checked);
        EXPECT_EQ(shows("loginErrorLabel"), entry.error);
        if (entry.error) {
            // The error label may add text after the login item's message, but must start with it.
            EXPECT_TRUE(child<QLabel>("loginErrorLabel")->text().startsWith(QString::fromStdString(*entry.failure)));
        }
        EXPECT_EQ(shows("openLoginItemsButton"), entry.approvalRow);
        // The choice is written as true in every row, even when the login item refused it.
        bool chosen = false;
        for (const auto& write : h.defaults.writes()) {
            chosen = chosen || (write.key == "startAtLoginChosen" && write.value == DefaultsValue(true));
        }
        EXPECT_TRUE(chosen);
    }
}

// Uses the real autostart item in a temporary config directory: turning on writes the entry file,
// hiding it by hand shows up at the next tick, turning off removes it, and a copy without an
// executable path cannot be turned on.
TEST_F(SettingsViewTest, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    QTemporaryDir config;
    const std::filesystem::path autostart = config.path().toStdString() + "/autostart";
    realLoginItem = std::make_unique<XdgAutostartLoginItem>(autostart, "/opt/sayloft/bin/sayloft");
    open();
    auto* toggle = child<QAbstractButton>("startAtLoginSwitch");
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(std::filesystem::exists(realLoginItem->entryPath()));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(child<QLabel>("loginStatusLabel")->text(), "On");
    EXPECT_FALSE(shows("loginErrorLabel"));

    // Hidden behind the form's back: the next tick says so, the switch stays.
    std::ofstream(realLoginItem->entryPath(), std::ios::app) << "Hidden=true\n";
    tick();
    // The tick rereads the entry and reports Off, but the switch keeps the value the user set.
    EXPECT_EQ(child<QLabel>("loginStatusLabel")->text(), "Off");
    EXPECT_TRUE(toggle->isChecked());

    toggle->click();
    EXPECT_FALSE(std::filesystem::exists(realLoginItem->entryPath()));
    EXPECT_FALSE(toggle->isChecked());

    // A new form over a copy that cannot find its own executable.
    realLoginItem = std::make_unique<XdgAutostartLoginItem>(autostart, "");
    open();
    child<QAbstractButton>("startAtLoginSwitch")->click();
    EXPECT_FALSE(child<QAbstractButton>("startAtLoginSwitch")->isChecked());
    // After the refused change the status reads as for a copy with no login item.
    EXPECT_EQ(child<QLabel>("loginStatusLabel")->text(), "Not available for this copy");
    EXPECT_TRUE(shows("loginErrorLabel"));
}

// With installed false, the switch is disabled and the install caption explains why. The approval
// button is never created, even though the fake reports that approval is required, and the login
// item is never called.
TEST_F(SettingsViewTest, AnUninstalledCopyCannotStartAtLogin)
{
    installed = false;
    login().setStatus(LoginItem::Status::RequiresApproval);
    open();
    EXPECT_FALSE(child<QAbstractButton>("startAtLoginSwitch")->isEnabled());
    EXPECT_EQ(
        child<QLabel>("installCaptionLabel")->text(), "Available once the app is installed (run scripts/install.sh).");
    // findChild returns null here, so the button is absent, not merely hidden.
    EXPECT_EQ(view->findChild<QWidget*>("openLoginItemsButton"), nullptr);
    EXPECT_TRUE(login().calls().empty());
}

// A shortcut is registered again only when a pick or an announced setting actually changes the
// stored value; picking the row already chosen registers nothing.
TEST_F(SettingsViewTest, ShortcutsRegisterOncePerRealChange)
{
    h.start();
    started = true;
    // How often the form asked the coordinator to register the shortcuts since the last clearCalls().
    const auto registrations = [this] { return std::ranges::count(h.calls(), std::string("registerHotkeys")); };
    h.clearCalls();
    open();
    EXPECT_EQ(registrations(), 0) << "showing the page registers nothing";

    auto* hold = child<HotkeyPicker>("readingKeyPicker");
    auto* pause = child<HotkeyPicker>("pauseShortcutPicker");
    auto* read = child<HotkeyPicker>("readShortcutPicker");
    EXPECT_EQ(hold->currentIndex(), 1); // the default hold key
    EXPECT_EQ(read->count(), 6); // no "None"
    // Sets the row and emits activated, as a user's pick does; setCurrentIndex alone does not emit
    // activated.
    const auto pick = [](HotkeyPicker* picker, int row) {
        picker->setCurrentIndex(row);
        emit picker->activated(row);
    };
    // The counts expect a registration only on a change: the second pick of row 2 and the second
    // None are repeats.
    const struct
    {
        const char* name;
        HotkeyPicker* picker;
        int row;
        int registrations;
    } steps[] = {
        { "a new row", pause, 2, 1 },
        { "the same row", pause, 2, 0 },
        { "None for the reading key", hold, 0, 1 },
        { "None again", hold, 0, 0 },
        { "another read shortcut", read, 1, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        h.clearCalls();
        pick(step.picker, step.row);
        EXPECT_EQ(registrations(), step.registrations);
        EXPECT_EQ(step.picker->currentIndex(), step.row);
    }
    // The pause and save pickers start with a None row, so pause row 2 stores pausePresets()[1]
    // and save row 1 stores savePresets()[0]. The read picker has no None row, so its row 1 stores
    // readPresets()[1]. Row 0 of the reading key picker stores no hold key.
    EXPECT_EQ(h.settings().pauseHotkey(), HotkeyCombo::pausePresets()[1]);
    EXPECT_EQ(h.settings().holdKey(), std::nullopt);
    EXPECT_EQ(h.settings().readHotkey(), HotkeyCombo::readPresets()[1]);

    // The settings announce the same value again: nothing registers.
    h.clearCalls();
    h.settings().setPauseHotkey(h.settings().pauseHotkey());
    EXPECT_EQ(registrations(), 0);
    // A shortcut that matches no row (same keys, another text) shows none; picking a row replaces it.
    const HotkeyCombo save = HotkeyCombo::savePresets()[0];
    // Same key code and modifiers with a different text count as a new value: one registration,
    // and no row matches, so the picker shows -1.
    h.settings().setSaveHotkey(HotkeyCombo { save.keyCode, save.modifiers, "custom" });
    EXPECT_EQ(registrations(), 1);
    auto* savePicker = child<HotkeyPicker>("saveShortcutPicker");
    EXPECT_EQ(savePicker->currentIndex(), -1);
    h.clearCalls();
    pick(savePicker, 1);
    // Picking row 1 replaces the custom combo with the first save preset, a real change that
    // registers once.
    EXPECT_EQ(h.settings().saveHotkey(), save);
    EXPECT_EQ(registrations(), 1);
}

// The gesture takes the instant-start setting only when the switch changes it, never when the form
// opens.
TEST_F(SettingsViewTest, InstantStartGoesIntoTheGestureOnlyOnAChange)
{
    h.defaults.setValue("instantStart", DefaultsValue(true));
    h.start();
    started = true;
    // Out of step on purpose: opening the page must not copy the setting into the gesture.
    h.coordinator().gesture().setInstantStart(false);
    open();
    auto* instant = child<QAbstractButton>("instantStartSwitch");
    // The switch shows the stored true while the gesture was left false.
    EXPECT_TRUE(instant->isChecked());
    EXPECT_FALSE(h.coordinator().gesture().isInstantStart());
    // Set to true so that the click that follows must visibly turn it off.
    h.coordinator().gesture().setInstantStart(true);
    instant->click();
    EXPECT_FALSE(h.settings().instantStart());
    EXPECT_FALSE(h.coordinator().gesture().isInstantStart());
    instant->click();
    EXPECT_TRUE(h.coordinator().gesture().isInstantStart());
}

// The clash label appears when the coordinator reports the picked pause shortcut taken and
// disappears when the pause shortcut is set to None.
TEST_F(SettingsViewTest, ClashLineFollowsTheCoordinator)
{
    open();
    EXPECT_FALSE(shows("hotkeyProblemLabel"));
    // Another application holds ⌃⌥P.
    const HotkeyCombo taken = HotkeyCombo::pausePresets()[1];
    // Row 2 of the pause picker is pausePresets()[1], the chord marked taken here.
    h.hotkeys.setTaken({ HotkeyChord { taken.keyCode, taken.modifiers } });
    auto* pause = child<HotkeyPicker>("pauseShortcutPicker");
    pause->setCurrentIndex(2);
    emit pause->activated(2);
    EXPECT_TRUE(shows("hotkeyProblemLabel"));
    EXPECT_EQ(child<QLabel>("hotkeyProblemLabel")->text(), "Pause shortcut Ctrl+Alt+P is taken");
    pause->setCurrentIndex(0);
    emit pause->activated(0);
    EXPECT_FALSE(shows("hotkeyProblemLabel"));
}

// The shortcut rows name keys as a PC keyboard shows them: modifiers by their Linux names and the
// key left of 1 by the symbol the current layout gives it, renamed when the layout changes; no
// text of the form holds one of the stored glyphs.
TEST_F(SettingsViewTest, ShortcutsAreNamedAsTheKeyboardLayoutDoes)
{
    // Key labels by key code that the fake hotkeys service reports for the current layout; the
    // form must name keys with these labels.
    h.hotkeys.setKeyLabels({ { 50, "^" }, { 10, "^" }, { 15, "R" }, { 1, "S" }, { 49, "Space" } });
    const HotkeyCombo hold = HotkeyCombo::holdKeyPresets().front();
    // Marks the first hold-key preset as taken, so the clash label names the reading key.
    h.hotkeys.setTaken({ HotkeyChord { hold.keyCode, hold.modifiers } });
    open();

    // Gathers every label, button text and combo row in the form, then checks that none of them
    // holds any of the four glyphs.
    QStringList texts;
    for (const QLabel* label : view->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : view->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QComboBox* box : view->findChildren<QComboBox*>()) {
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    }
    for (const QString& text : texts) {
        for (const QChar glyph : QString::fromUtf8("⌘⌥⇧⌃"))
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    }
    auto* reading = child<HotkeyPicker>("readingKeyPicker");
    EXPECT_EQ(reading->currentText(), "^ (key below Esc)");
    EXPECT_EQ(child<HotkeyPicker>("readShortcutPicker")->currentText(), "Shift+Super+R");
    EXPECT_EQ(child<QLabel>("hotkeyProblemLabel")->text(), "Reading key ^ (key below Esc) is taken by another app");

    h.hotkeys.setKeyLabels({ { 50, "²" }, { 10, "²" }, { 15, "R" }, { 1, "S" }, { 49, "Space" } });
    // The new layout reaches the open form: picker rows and the clash label are renamed without
    // reopening.
    h.hotkeys.changeKeyboard();
    EXPECT_EQ(reading->currentText(), "² (key below Esc)");
    EXPECT_EQ(reading->itemText(2), "² (ISO key below Esc)");
    EXPECT_EQ(child<QLabel>("hotkeyProblemLabel")->text(), "Reading key ² (key below Esc) is taken by another app");
}

// The voice picker lists "System Default" and then the installed voices. A voice change is only
// stored, while a pace change also reaches the running session; measured speeds are added to pace
// row labels.
TEST_F(SettingsViewTest, VoiceAndPacePickers)
{
    h.start();
    started = true;
    // No stored voice, so row 0, "System Default", is current.
    h.settings().setVoiceIdentifier(std::nullopt);
    open();
    auto* voice = child<QComboBox>("voiceComboBox");
    ASSERT_EQ(voice->count(), 3);
    EXPECT_EQ(voice->itemText(0), "System Default");
    EXPECT_EQ(voice->itemText(1), "Alba — en-GB · Enhanced");
    EXPECT_EQ(voice->currentIndex(), 0);

    // A voice change is stored and waits for the next reading; a pace change reaches the session.
    const float rateBefore = h.coordinator().session().rate();
    h.clearCalls();
    // Row 2 is the second installed voice, "v/fr".
    voice->setCurrentIndex(2);
    emit voice->activated(2);
    EXPECT_EQ(h.settings().voiceIdentifier(), "v/fr");
    EXPECT_NE(h.coordinator().session().voiceIdentifier(), "v/fr");
    // Storing the voice asked nothing of the coordinator.
    EXPECT_TRUE(h.calls().empty());
    auto* pace = child<QComboBox>("paceComboBox");
    EXPECT_EQ(pace->currentIndex(), 1);
    // Pace rows run from index 0; row 1 is current by default, row 2 is Fast, row 3 Faster and row
    // 4 VeryFast.
    pace->setCurrentIndex(4);
    emit pace->activated(4);
    // A pace change makes exactly one call, applySpeechSettings, which sets the session rate to
    // rate(VeryFast).
    EXPECT_EQ(h.calls(), std::vector<std::string> { "applySpeechSettings" });
    EXPECT_EQ(h.settings().pace(), PacePreset::VeryFast);
    EXPECT_EQ(h.coordinator().session().rate(), rate(PacePreset::VeryFast));
    EXPECT_NE(rateBefore, h.coordinator().session().rate());

    // A voice that is no longer installed stays stored and shows no row.
    h.settings().setVoiceIdentifier("v/removed");
    EXPECT_EQ(voice->currentIndex(), -1);
    EXPECT_EQ(h.settings().voiceIdentifier(), "v/removed");

    h.settings().setMeasuredWPM({ { PacePreset::Fast, 231 } });
    // Only presets with a measured speed get the "(N wpm)" suffix; Faster has none here.
    EXPECT_EQ(pace->itemText(2), "Fast (231 wpm)");
    EXPECT_EQ(pace->itemText(3), "Faster");
}

// Starting a measurement disables its button and drops focus. The measurement then runs on after
// the form is destroyed, and its result replaces the stored speeds in one signal.
TEST_F(SettingsViewTest, TheMeasurementOutlivesTheForm)
{
    open();
    auto* measure = child<QPushButton>("measureButton");
    EXPECT_EQ(measure->text(), "Measure Words per Minute");
    // The form is made the active window so that setFocus takes effect and the focus check means
    // something.
    QApplication::setActiveWindow(view.get());
    measure->setFocus();
    measure->click();
    EXPECT_EQ(measure->text(), "Measuring…");
    EXPECT_FALSE(measure->isEnabled());
    // The focus is let go, not handed to the next field (which would scroll the form to it).
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    view.reset();
    // The renderings go on without the form; their result replaces the old one whole.
    const ReadingSettings::MeasuredWPM old { { PacePreset::Slow, 1 } };
    h.settings().setMeasuredWPM(old);
    // The spy is created after the old value is stored, so only the measurement's own write is
    // counted.
    QSignalSpy stored(&h.settings(), &ReadingSettings::measuredWPMChanged);
    // Advances the harness clock by one calibrator timeout at a time, eight times at most,
    // stopping at the first stored result.
    for (int i = 0; i < 8 && stored.isEmpty(); ++i) {
        h.advance(PaceCalibrator::kTimeoutSeconds);
    }
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(h.settings().measuredWPM(), old);
}

// Exclusions are shown as stored, duplicates included. Adding trims the typed text and ignores
// blank text and entries already listed; removing a row removes every copy. Choose App adds a
// desktop-file id once and leaves the typed field alone.
TEST_F(SettingsViewTest, ExclusionsAddRemoveAndChoose)
{
    h.start();
    started = true;
    h.settings().setExclusions({ "org.example.Mail", "dup", "dup" });
    open();
    EXPECT_EQ(child<QLabel>("builtInExclusionsLabel")->text(),
        "Never read (always on): password managers and keyring — 12 apps. Secure text fields are never read.");
    // The built-in caption is built from the count it is given.
    EXPECT_EQ(PrivacySection::builtInCaption(8).contains("— 8 apps."), true);
    auto* field = child<QLineEdit>("exclusionLineEdit");
    auto* add = child<QPushButton>("addExclusionButton");
    const auto labels = [this] {
        QStringList list;
        for (auto* label : view->findChildren<QLabel*>("exclusionLabel")) {
            list << label->text();
        }
        return list;
    };
    EXPECT_EQ(labels(), (QStringList { "org.example.Mail", "dup", "dup" }));

    const struct
    {
        QString typed;
        std::vector<std::string> after;
    } steps[] = {
        { "  \t ", { "org.example.Mail", "dup", "dup" } },
        { " org.example.Notes\t", { "org.example.Mail", "dup", "dup", "org.example.Notes" } },
        { "org.example.Notes", { "org.example.Mail", "dup", "dup", "org.example.Notes" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        field->setText(step.typed);
        // Return neither adds nor clears, so the field keeps the typed text until Add.
        QTest::keyClick(field, Qt::Key_Return); // Return adds nothing
        EXPECT_EQ(field->text(), step.typed);
        add->click();
        EXPECT_EQ(h.settings().exclusions(), step.after);
        EXPECT_TRUE(field->text().isEmpty());
    }

    // Remove on a row takes every copy.
    for (auto* button : view->findChildren<QPushButton*>("removeExclusionButton")) {
        if (button->parentWidget()->findChild<QLabel*>("exclusionLabel")->text() == "dup") {
            button->click();
            break;
        }
    }
    // Runs the pending deferred deletes, so the removed rows are gone before the labels are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(h.settings().exclusions(), (std::vector<std::string> { "org.example.Mail", "org.example.Notes" }));
    EXPECT_EQ(labels(), (QStringList { "org.example.Mail", "org.example.Notes" }));

    // Choose App…: the desktop-file id, once; a cancel or an unreadable file adds nothing; the field stays.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(applications);
    std::ofstream((applications + "/org.example.Editor.desktop").toStdString())
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
    field->setText("typed");
    // Four chooser answers in turn: the file, the same file again, a cancel and a missing file;
    // only the first adds "org.example.Editor".
    for (const std::optional<QString>& file : { std::optional<QString>(applications + "/org.example.Editor.desktop"),
             std::optional<QString>(applications + "/org.example.Editor.desktop"), std::optional<QString>(),
             std::optional<QString>(applications + "/missing.desktop") }) {
        chosenFile = file;
        child<QPushButton>("chooseAppButton")->click();
    }
    EXPECT_EQ(h.settings().exclusions(),
        (std::vector<std::string> { "org.example.Mail", "org.example.Notes", "org.example.Editor" }));
    EXPECT_EQ(field->text(), "typed");
}

// Fifty outcomes are recorded, then the diagnostics switch shows the fifteen rows, hides them
// again without losing any, and Clear empties both the coordinator and the list.
TEST_F(SettingsViewTest, DiagnosticsShowTheFifteenNewestAndClear)
{
    h.start();
    started = true;
    for (int i = 0; i < 50; ++i) {
        const Stopwatch watch(h.clock);
        // Odd i carries "org.example.App" and even i carries none, so adjacent rows differ in
        // whether their title names an app.
        h.coordinator().record("outcome " + std::to_string(i), nullptr, watch,
            i % 2 ? std::optional<std::string>("org.example.App") : std::nullopt);
    }
    open();
    // Diagnostics start off, so their details are hidden.
    EXPECT_FALSE(shows("diagnosticsDetailsWidget"));
    child<QAbstractButton>("diagnosticsSwitch")->click();
    EXPECT_TRUE(h.settings().diagnosticsEnabled());
    EXPECT_TRUE(shows("diagnosticsDetailsWidget"));
    const auto summaries = view->findChildren<QLabel*>("diagnosticSummaryLabel");
    ASSERT_EQ(summaries.size(), 15);
    EXPECT_EQ(summaries.front()->text().toStdString(), h.coordinator().diagnostics().front().summary());
    EXPECT_TRUE(summaries.front()->textInteractionFlags() & Qt::TextSelectableByMouse);
    const auto titles = view->findChildren<QLabel*>("diagnosticTitleLabel");
    // The first row's title ends with the app id and the second has no " · " part at all.
    EXPECT_TRUE(titles[0]->text().endsWith(" · org.example.App")) << titles[0]->text().toStdString();
    EXPECT_FALSE(titles[1]->text().contains(" · ")) << titles[1]->text().toStdString();

    child<QAbstractButton>("diagnosticsSwitch")->click();
    EXPECT_FALSE(shows("diagnosticsDetailsWidget"));
    // Turning the switch off hides the list but keeps all fifty records.
    EXPECT_EQ(h.coordinator().diagnostics().size(), 50u);

    child<QAbstractButton>("diagnosticsSwitch")->click();
    child<QPushButton>("clearDiagnosticsButton")->click();
    EXPECT_TRUE(h.coordinator().diagnostics().empty());
    EXPECT_TRUE(view->findChildren<QLabel*>("diagnosticSummaryLabel").isEmpty());
    // After Clear the list is empty while the clear button stays shown.
    EXPECT_TRUE(shows("clearDiagnosticsButton"));
}

// Each switch starts at its stored value and flips that same setting on a click.
TEST_F(SettingsViewTest, OtherSwitchesWriteTheirSettings)
{
    open();
    const struct
    {
        const char* name;
        // A pointer to the ReadingSettings getter that the switch named in this row must flip.
        bool (ReadingSettings::*get)() const;
    } switches[] = {
        { "skipSymbolsSwitch", &ReadingSettings::skipSymbols },
        { "speakOtherLanguagesSwitch", &ReadingSettings::speakOtherLanguages },
        { "showPlayerSwitch", &ReadingSettings::showPlayer },
        { "readFromTextCursorSwitch", &ReadingSettings::readFromTextCursor },
    };
    for (const auto& entry : switches) {
        SCOPED_TRACE(entry.name);
        auto* button = child<QAbstractButton>(entry.name);
        const bool before = (h.settings().*entry.get)();
        EXPECT_EQ(button->isChecked(), before);
        button->click();
        EXPECT_EQ((h.settings().*entry.get)(), !before);
    }
}

// Where readings start from the focused text the switch shows "from the text cursor" on and cannot
// turn it off; where the desktop shows the pointer it is a choice, as on X11. The section says
// what reading does on the route and, only where readings cannot start at the pointer, how to get
// there; Shortcuts says where the desktop binds the key; the permission rows say what it does.
TEST_F(SettingsViewTest, AWaylandSessionSaysWhatReadingDoesOnItsRoute)
{
    // Four Wayland desktops and routes. Each row gives whether the text-cursor switch is fixed on
    // and the screen row's state text, and consentKept stands for the desktop's earlier yes being
    // kept.
    const struct
    {
        const char* name;
        DesktopKind desktop;
        ReadingRoute route;
        bool compositorScreen;
        bool switchFixed;
        const char* capture;
        bool consentKept = false;
    } cases[] = {
        { "KDE, focused text", DesktopKind::Kde, ReadingRoute::Focus, false, true, "Asked by the desktop" },
        { "GNOME, screen cast", DesktopKind::Gnome, ReadingRoute::ScreenCast, false, false, "Asked by the desktop" },
        { "GNOME, screen cast, the desktop's yes kept", DesktopKind::Gnome, ReadingRoute::ScreenCast, false, false,
            "Allowed", true },
        { "sway", DesktopKind::Sway, ReadingRoute::ScreenCast, true, false, "Available" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh harness with its own session settings, started before the form
        // opens over it.
        CoordinatorHarness w;
        w.session = SessionKind::Wayland;
        w.desktop = c.desktop;
        w.route = c.route;
        w.compositorScreen = c.compositorScreen;
        w.programPath = "/usr/bin/sayloft";
        w.capture.setConsentKept(c.consentKept);
        w.start();
        openOver(w);
        auto* button = child<QAbstractButton>("readFromTextCursorSwitch");
        EXPECT_EQ(button->isChecked(), c.switchFixed);
        EXPECT_EQ(button->isEnabled(), !c.switchFixed);
        // A fixed switch shows on without storing anything: the setting stays false.
        EXPECT_FALSE(w.settings().readFromTextCursor());
        auto* guide = child<QLabel>("waylandGuideLabel");
        EXPECT_EQ(guide->text(), WaylandGuide::routeParagraphs(w.coordinator().keyNames().context()));
        // The X11 hint appears only on the focused-text route, and "asks once" only on screen cast
        // without the compositor's own screen.
        EXPECT_EQ(guide->text().contains(QStringLiteral("choose an X11 session")), c.route == ReadingRoute::Focus);
        EXPECT_EQ(guide->text().contains(QStringLiteral("asks once")),
            c.route == ReadingRoute::ScreenCast && !c.compositorScreen);
        EXPECT_EQ(child<PermissionRow>("screenRecordingPermissionRow")->stateText(), QString::fromUtf8(c.capture));
        // sway's two lines, with the copy button, where its config binds the key.
        auto* lines = view->findChild<QLabel*>(QStringLiteral("swayBindingsLabel"));
        EXPECT_EQ(bool(lines), c.desktop == DesktopKind::Sway);
        if (lines) {
            EXPECT_TRUE(lines->isVisibleTo(view.get()));
            // Both binding lines name the harness's program path: one runs on the key's press, the
            // other on its release.
            EXPECT_EQ(lines->text(),
                QStringLiteral("bindsym --no-repeat grave exec /usr/bin/sayloft --read-press\n"
                               "bindsym --release grave exec /usr/bin/sayloft --read-release"));
            child<QPushButton>("swayBindingsCopyButton")->click();
            // The copy button puts the two lines on the clipboard with a trailing newline.
            EXPECT_EQ(QGuiApplication::clipboard()->text(), lines->text() + QLatin1Char('\n'));
        }
        // The form goes before the loop's end destroys the harness it was built over.
        view.reset();
    }
}

// The shortcut pickers show which shortcuts the desktop lets Sayloft have: where nothing takes a
// picked key (no shortcuts portal), its picker names no key and takes no choice, but sway's reading
// key (its binding lines follow it) and GNOME 43's read shortcut (its custom shortcut's key). The
// caption under "Start speaking instantly" says what a tap does on the route.
TEST_F(SettingsViewTest, TheShortcutPickersShowOnlyKeysTheDesktopTakes)
{
    // Every shortcut picker; in each case those not listed in used must be disabled, show no row
    // and show the "Not on this desktop" placeholder.
    const char* pickers[] = { "readingKeyPicker", "readShortcutPicker", "saveShortcutPicker", "pauseShortcutPicker",
        "stopShortcutPicker" };
    const struct
    {
        const char* name;
        DesktopKind desktop;
        ReadingRoute route;
        bool compositorScreen;
        std::optional<HotkeyServiceError> error;
        std::vector<std::string> used;
        const char* tapWords; // in the instant-start caption
    } cases[] = {
        { "KDE's portal", DesktopKind::Kde, ReadingRoute::Focus, false, std::nullopt,
            { "readingKeyPicker", "readShortcutPicker", "saveShortcutPicker", "pauseShortcutPicker",
                "stopShortcutPicker" },
            "may make a brief sound" },
        { "sway", DesktopKind::Sway, ReadingRoute::ScreenCast, true, HotkeyServiceError::PortalFailed,
            { "readingKeyPicker" }, "quick taps are silent either way" },
        { "GNOME 43", DesktopKind::Gnome, ReadingRoute::ScreenCast, false, HotkeyServiceError::NoPortal,
            { "readShortcutPicker" }, "this changes nothing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the harness, so it outlives the harness that points at it.
        FakeCustomShortcuts custom;
        CoordinatorHarness w;
        w.session = SessionKind::Wayland;
        w.desktop = c.desktop;
        w.route = c.route;
        w.compositorScreen = c.compositorScreen;
        w.hotkeys.setServiceError(c.error);
        // KDE's portal gave the reading key; the others give none.
        if (!c.error)
            w.hotkeys.setBindings({ { static_cast<std::uint32_t>(HotkeySlot::HoldKey), "`" } });
        // Only GNOME gets custom shortcuts, which give its read shortcut a key.
        w.customShortcuts = c.desktop == DesktopKind::Gnome ? &custom : nullptr;
        w.start();
        openOver(w);
        for (const char* name : pickers) {
            SCOPED_TRACE(name);
            auto* picker = child<HotkeyPicker>(name);
            const bool used = std::find(c.used.begin(), c.used.end(), name) != c.used.end();
            EXPECT_EQ(picker->isEnabled(), used);
            EXPECT_EQ(picker->currentIndex() >= 0, used);
            EXPECT_EQ(picker->placeholderText(), used ? QString() : QStringLiteral("Not on this desktop"));
        }
        // Each case's instant-start caption must hold the words that describe a tap on its route.
        EXPECT_TRUE(child<QLabel>("instantStartCaptionLabel")->text().contains(QString::fromUtf8(c.tapWords)))
            << child<QLabel>("instantStartCaptionLabel")->text().toStdString();
        view.reset();
    }
}

// What a single quick tap of the reading key does follows the instant-start switch, in the caption
// above it, as the switch's own caption says.
TEST_F(SettingsViewTest, TheQuickTapSentenceFollowsTheInstantStartSwitch)
{
    // The reading key's caption is rewritten whenever the stored instant-start setting changes,
    // without reopening the form; the read shortcut's caption is fixed text.
    open();
    auto* caption = child<QLabel>("readingKeyCaptionLabel");
    h.settings().setInstantStart(true);
    EXPECT_TRUE(caption->text().contains(QStringLiteral("A single quick tap makes a brief sound, then stops.")));
    h.settings().setInstantStart(false);
    EXPECT_TRUE(caption->text().contains(QStringLiteral("A single quick tap does nothing.")));
    EXPECT_EQ(child<QLabel>("readShortcutCaptionLabel")->text(),
        QStringLiteral("Press it to read; press it again while a reading is going to stop it."));
}

// Renders the whole form in the light and then the dark appearance with an exclusion and three
// diagnostics showing, checks the bottom-left background pixel and saves each image as a PNG under
// SAYLOFT_SCREENSHOTS_DIR.
TEST_F(SettingsViewTest, SnapshotsLightAndDark)
{
    h.capture.setCapturePermission(false);
    h.start();
    started = true;
    h.settings().setExclusions({ "org.example.Mail" });
    h.settings().setDiagnosticsEnabled(true);
    for (int i = 0; i < 3; ++i) {
        const Stopwatch watch(h.clock);
        h.coordinator().record("spoken", nullptr, watch, std::string("org.example.App"));
    }
    for (const auto& [appearance, name] : { std::pair { Appearance::Light, "settings-form-light" },
             std::pair { Appearance::Dark, "settings-form-dark" } }) {
        open();
        // Sizes the form to its layout's preferred height plus 20, so the grab holds every section
        // with background below the last one.
        view->resize(SettingsView::kIdealWidth, view->layout()->sizeHint().height() + 20);
        // The appearance is set after open() because each open() builds a new form.
        Theme::setAppearance(view.get(), appearance);
        const QImage image = view->grab().toImage();
        EXPECT_EQ(image.pixelColor(2, image.height() - 2), Theme::color(ThemeColor::Paper, appearance));
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        EXPECT_TRUE(image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/") + name + ".png"));
    }
}

} // namespace
} // namespace sayloft
