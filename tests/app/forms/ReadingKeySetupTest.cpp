/*
 * Tests the control that writes the reading key into the desktop's custom shortcuts and removes it
 * again. The fixture sets up a GNOME session with no shortcuts portal, fake custom shortcuts that
 * already hold one user entry, and key names and a setup form built over those fakes. Each test
 * finds the form's button and label by object name, clicks the button and checks three things: the
 * stored entries, the route the key names report, and the text shown.
 */
#include "forms/ReadingKeySetup.h"

#include "HotkeyCombo.h"
#include "defaults/FakeDefaults.h"
#include "desktop/FakeCustomShortcuts.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

const CustomShortcut kUsers { "Notes", "gnome-text-editor", "<Super>n" };
const QString kCommand = QStringLiteral("'/home/me/my apps/sayloft' --read");

// A GNOME session without a shortcuts portal, whose custom shortcuts already hold one of the user's.
class ReadingKeySetupTest : public ::testing::Test
{
protected:
    ReadingKeySetupTest()
    {
        // With no portal, the key names report no route until the setup writes its own shortcut,
        // as the first test checks before the click.
        m_keyboard.setServiceError(HotkeyServiceError::NoPortal);
        // Key 15 is labelled "R", which is where the "R" in the expected "Shift+Super+R" texts
        // comes from.
        m_keyboard.setKeyLabels({ { 15, "R" }, { 50, "`" } });
        m_custom.setEntries({ kUsers });
    }

    QPushButton* button() { return m_setup.findChild<QPushButton*>(QStringLiteral("readingKeySetupButton")); }
    QString line() { return m_setup.findChild<QLabel*>(QStringLiteral("readingKeySetupLabel"))->text(); }

    FakeGlobalHotkeys m_keyboard;
    FakeCustomShortcuts m_custom;
    FakeDefaults m_defaults;
    ReadingSettings m_settings { m_defaults };
    // The key names get the custom shortcuts so that their route and key can follow the entry the
    // setup adds or removes.
    KeyNames m_names { m_keyboard, ReadingContext { .route = ReadingRoute::Focus }, &m_custom };
    // The command is passed as given; the written entry must carry it unchanged, quotes and space
    // included.
    ReadingKeySetup m_setup { m_custom, m_names, m_settings, kCommand };
};

TEST_F(ReadingKeySetupTest, AddsTheShortcutOnlyAfterTheClickAndRemovesOnlyItsOwn)
{
    EXPECT_EQ(m_custom.entries(), std::vector<CustomShortcut> { kUsers }) << "nothing written before the click";
    EXPECT_EQ(button()->text(), "Set up the key");
    EXPECT_TRUE(line().contains(QStringLiteral("Shift+Super+R"))) << line().toStdString();
    EXPECT_EQ(m_names.route(), ReadingKeyRoute::None);

    button()->click();
    // The binding is written in GNOME's accelerator form, with a lowercase key name, while the
    // label shows the readable form.
    const CustomShortcut ours { "Sayloft: read", kCommand.toStdString(), "<Shift><Super>r" };
    EXPECT_EQ(m_custom.entries(), (std::vector<CustomShortcut> { kUsers, ours }));
    EXPECT_EQ(m_names.route(), ReadingKeyRoute::CustomShortcut);
    EXPECT_EQ(m_names.presentation(m_settings).key, "Shift+Super+R");
    EXPECT_EQ(button()->text(), "Remove the key");
    EXPECT_TRUE(line().contains(QStringLiteral("holds Shift+Super+R"))) << line().toStdString();

    // The second click removes only the entry the setup added; the user's "Notes" entry stays.
    button()->click();
    EXPECT_EQ(m_custom.entries(), std::vector<CustomShortcut> { kUsers });
    EXPECT_EQ(m_names.route(), ReadingKeyRoute::None);
    EXPECT_EQ(button()->text(), "Set up the key");
}

TEST_F(ReadingKeySetupTest, AFailedWriteSaysSoAndChangesNothing)
{
    // The write error is shown after "The key could not be set up: " with a closing full stop, and
    // no entry or route changes.
    m_custom.setWriteError("the desktop's shortcut settings cannot be written");
    button()->click();
    EXPECT_EQ(m_custom.entries(), std::vector<CustomShortcut> { kUsers });
    EXPECT_EQ(line(), "The key could not be set up: the desktop's shortcut settings cannot be written.");
    EXPECT_EQ(m_names.route(), ReadingKeyRoute::None);
}

TEST_F(ReadingKeySetupTest, TheKeyFollowsTheReadShortcutAndTheLayout)
{
    const struct
    {
        HotkeyCombo read;
        std::map<std::uint32_t, KeySymbols> symbols;
        const char* binding;
    } cases[] = {
        { { 15, 6144, "⌃⌥R" }, {}, "<Control><Alt>r" },
        { { 49, 6144, "⌃⌥Space" }, {}, "<Control><Alt>space" },
        { { 96, 0, "F5" }, {}, "F5" },
        // On a Russian layout the R key carries a Cyrillic letter: GNOME is given that key's own name.
        { { 15, 768, "⇧⌘R" }, { { 15, { "Cyrillic_ka", "" } } }, "<Shift><Super>Cyrillic_ka" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        // Each case replaces the whole symbol table and announces a keyboard change, so a layout
        // from an earlier case is not kept.
        m_keyboard.setKeySymbols(c.symbols);
        m_keyboard.changeKeyboard();
        // The binding uses the layout's symbol name when the table has one for the key, and
        // otherwise the plain key name.
        EXPECT_EQ(ReadingKeySetup::bindingFor(c.read, m_names), c.binding);
    }
}

} // namespace
} // namespace sayloft
