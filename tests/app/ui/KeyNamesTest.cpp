#include "ui/KeyNames.h"

#include "HotkeyCombo.h"
#include "defaults/FakeDefaults.h"
#include "desktop/FakeCustomShortcuts.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "hotkeys/PortalGlobalHotkeys.h"
#include "settings/ReadingSettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace sayloft {
namespace {

constexpr std::uint32_t kHoldKey = static_cast<std::uint32_t>(HotkeySlot::HoldKey);
constexpr std::uint32_t kRead = static_cast<std::uint32_t>(HotkeySlot::Read);

// A keyboard whose current layout gives its keys `labels` and `symbols`, default settings, and the
// names read from that layout.
struct Layout
{
    Layout(std::map<std::uint32_t, std::string> labels, std::map<std::uint32_t, KeySymbols> symbols)
    {
        keyboard.setKeyLabels(std::move(labels));
        keyboard.setKeySymbols(std::move(symbols));
        names = std::make_unique<KeyNames>(keyboard);
    }

    FakeGlobalHotkeys keyboard;
    FakeDefaults defaults;
    ReadingSettings settings { defaults };
    std::unique_ptr<KeyNames> names;
};

// What starts a reading follows the session, the desktop's shortcuts and its custom shortcuts.
TEST(KeyNames, DecidesWhatStartsAReadingFromWhatTheSessionGives)
{
    const struct
    {
        const char* name;
        SessionKind session;
        std::map<std::uint32_t, std::string> bindings;
        std::optional<HotkeyServiceError> error;
        std::optional<std::string> customBinding; // the desktop's "Sayloft: read" entry
        ReadingKeyRoute route;
        const char* key; // the keycap
    } cases[] = {
        { "X11", SessionKind::X11, {}, std::nullopt, std::nullopt, ReadingKeyRoute::Grab, "`" },
        { "portal gave the reading key", SessionKind::Wayland, { { kHoldKey, "Ctrl+`" }, { kRead, "Ctrl+Alt+R" } },
            std::nullopt, std::nullopt, ReadingKeyRoute::PortalActive, "Ctrl+`" },
        { "portal gave only the read shortcut", SessionKind::Wayland, { { kRead, "Ctrl+Alt+R" } }, std::nullopt,
            std::nullopt, ReadingKeyRoute::PortalActive, "Ctrl+Alt+R" },
        { "portal gave no key", SessionKind::Wayland, {}, std::nullopt, std::nullopt, ReadingKeyRoute::PortalRefused,
            "" },
        { "portal refused", SessionKind::Wayland, {}, HotkeyServiceError::Refused, std::nullopt,
            ReadingKeyRoute::PortalRefused, "" },
        { "portal refused, custom shortcut set up", SessionKind::Wayland, {}, HotkeyServiceError::Refused,
            "<Shift><Super>r", ReadingKeyRoute::CustomShortcut, "Shift+Super+R" },
        { "portal with no shortcut service behind it", SessionKind::Wayland, {}, HotkeyServiceError::PortalFailed,
            std::nullopt, ReadingKeyRoute::PortalRefused, "" },
        { "no portal, custom shortcut", SessionKind::Wayland, {}, HotkeyServiceError::NoPortal, "<Control><Alt>r",
            ReadingKeyRoute::CustomShortcut, "Ctrl+Alt+R" },
        { "no portal, nothing set up", SessionKind::Wayland, {}, HotkeyServiceError::NoPortal, std::nullopt,
            ReadingKeyRoute::None, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGlobalHotkeys keyboard;
        keyboard.setKeyLabels({ { 50, "`" } });
        keyboard.setBindings(c.bindings);
        keyboard.setServiceError(c.error);
        FakeCustomShortcuts custom;
        custom.setEntries({ { "Notes", "gnome-text-editor", "<Super>n" } });
        if (c.customBinding)
            custom.add({ KeyNames::kCustomShortcutName, "/usr/bin/sayloft --read", *c.customBinding });
        FakeDefaults defaults;
        ReadingSettings settings(defaults);
        KeyNames names(keyboard,
            c.session == SessionKind::Wayland ? ReadingContext { .route = ReadingRoute::Focus } : ReadingContext {},
            &custom);
        EXPECT_EQ(names.route(), c.route);
        EXPECT_EQ(names.presentation(settings).key, QString::fromUtf8(c.key));
        // Only a portal that answered with an error is said to lack the service; a refusal is a refusal.
        EXPECT_EQ(names.presentation(settings).caption.contains(QStringLiteral("no shortcut service")),
            c.error == HotkeyServiceError::PortalFailed);
    }
}

// Which picked shortcuts do anything in the session, and whether a key saves to the queue: the grab
// takes every shortcut; a desktop's shortcuts portal is asked for each (and gives the save key or
// not); without a portal, sway's bindings name the reading key alone and GNOME's custom shortcut the
// read shortcut's key alone, and nothing saves.
TEST(KeyNames, SaysWhichPickedShortcutsTheSessionTakesAndWhetherAKeySaves)
{
    constexpr std::uint32_t kSave = static_cast<std::uint32_t>(HotkeySlot::Save);
    using Slot = HotkeySlot;
    const struct
    {
        const char* name;
        bool wayland;
        DesktopKind desktop;
        std::map<std::uint32_t, std::string> bindings;
        std::optional<HotkeyServiceError> error;
        bool customShortcuts; // the desktop keeps custom shortcuts
        std::vector<Slot> used;
        bool saves;
    } cases[] = {
        { "X11", false, DesktopKind::Other, {}, std::nullopt, false,
            { Slot::HoldKey, Slot::Read, Slot::Save, Slot::PauseResume, Slot::Stop }, true },
        { "KDE's portal with a save key", true, DesktopKind::Kde, { { kHoldKey, "Ctrl+`" }, { kSave, "Ctrl+Alt+S" } },
            std::nullopt, true, { Slot::HoldKey, Slot::Read, Slot::Save, Slot::PauseResume, Slot::Stop }, true },
        { "KDE's portal without one", true, DesktopKind::Kde, { { kHoldKey, "Ctrl+`" } }, std::nullopt, true,
            { Slot::HoldKey, Slot::Read, Slot::Save, Slot::PauseResume, Slot::Stop }, false },
        { "a refused portal", true, DesktopKind::Kde, {}, HotkeyServiceError::Refused, true,
            { Slot::HoldKey, Slot::Read, Slot::Save, Slot::PauseResume, Slot::Stop }, false },
        { "sway", true, DesktopKind::Sway, {}, HotkeyServiceError::PortalFailed, false, { Slot::HoldKey }, false },
        { "GNOME 43", true, DesktopKind::Gnome, {}, HotkeyServiceError::NoPortal, true, { Slot::Read }, false },
        { "no portal, no custom shortcuts", true, DesktopKind::Other, {}, HotkeyServiceError::NoPortal, false, {},
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGlobalHotkeys keyboard;
        keyboard.setBindings(c.bindings);
        keyboard.setServiceError(c.error);
        FakeCustomShortcuts custom;
        custom.setAvailable(c.customShortcuts);
        const ReadingContext context = c.wayland ? ReadingContext { .route = ReadingRoute::ScreenCast,
                                                       .compositorScreen = c.desktop == DesktopKind::Sway,
                                                       .desktop = c.desktop }
                                                 : ReadingContext {};
        KeyNames names(keyboard, context, &custom);
        for (const Slot slot : { Slot::HoldKey, Slot::Read, Slot::Save, Slot::PauseResume, Slot::Stop }) {
            SCOPED_TRACE(static_cast<int>(slot));
            EXPECT_EQ(names.usesStoredKey(slot), std::find(c.used.begin(), c.used.end(), slot) != c.used.end());
        }
        EXPECT_EQ(names.hasSaveKey(), c.saves);
    }
}

TEST(KeyNames, SaysWhatShiftStillTypesOnTheGrabbedKeyOfTheCurrentLayout)
{
    const struct
    {
        const char* layout;
        std::map<std::uint32_t, std::string> labels;
        std::map<std::uint32_t, KeySymbols> symbols;
        const char* caption;
    } cases[] = {
        { "us", { { 50, "`" } }, { { 50, { "grave", "~" } } }, "(Shift still types ~ for the backtick key)." },
        { "de", { { 50, "^" } }, { { 50, { "dead_circumflex", "°" } } }, "(Shift still types ° for the ^ key)." },
        { "fr", { { 50, "²" } }, { { 50, { "twosuperior", "" } } }, "doesn't type its character in other apps." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Layout layout(c.labels, c.symbols);
        const QString caption = layout.names->presentation(layout.settings).caption;
        EXPECT_TRUE(caption.endsWith(QString::fromUtf8(c.caption))) << caption.toStdString();
    }
}

TEST(KeyNames, RefreshAnnouncesANewCustomShortcut)
{
    FakeGlobalHotkeys keyboard;
    keyboard.setServiceError(HotkeyServiceError::NoPortal);
    FakeCustomShortcuts custom;
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    KeyNames names(keyboard, ReadingContext { .route = ReadingRoute::Focus }, &custom);
    QSignalSpy changed(&names, &KeyNames::changed);
    EXPECT_EQ(names.route(), ReadingKeyRoute::None);
    custom.add({ KeyNames::kCustomShortcutName, "sayloft --read", "<Shift><Super>r" });
    names.refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names.route(), ReadingKeyRoute::CustomShortcut);
    EXPECT_EQ(names.customShortcutKey(), "Shift+Super+R");
}

// Shortcuts are named as the desktops' own settings name them, by the keys' Latin names: a key
// whose symbol on the current layout is a letter of another script keeps its US name, in the words
// and to the desktop; a Latin layout's own symbols stay.
TEST(KeyNames, NamesShortcutsByTheKeysLatinNames)
{
    const struct
    {
        const char* name;
        std::map<std::uint32_t, std::string> labels;
        std::map<std::uint32_t, KeySymbols> symbols;
        const char* read; // the read shortcut, Shift+Super and key code 15
        const char* save; // Ctrl+Alt and key code 1
        const char* backtick; // the hold key, code 50
        const char* trigger; // as the desktop is asked for the read shortcut
    } cases[] = {
        { "Russian", { { 15, "\u041A" }, { 1, "\u042B" }, { 50, "\u0401" } },
            { { 15, { "Cyrillic_ka", "" } }, { 1, { "Cyrillic_yeru", "" } }, { 50, { "Cyrillic_io", "" } } },
            "Shift+Super+R", "Ctrl+Alt+S", "`", "SHIFT+LOGO+r" },
        { "Greek", { { 15, "\u03A1" }, { 1, "\u03A3" }, { 50, "`" } },
            { { 15, { "Greek_rho", "" } }, { 1, { "Greek_sigma", "" } }, { 50, { "grave", "~" } } }, "Shift+Super+R",
            "Ctrl+Alt+S", "`", "SHIFT+LOGO+r" },
        { "German", { { 15, "R" }, { 1, "S" }, { 50, "^" } },
            { { 15, { "r", "" } }, { 1, { "s", "" } }, { 50, { "dead_circumflex", "\u00B0" } } }, "Shift+Super+R",
            "Ctrl+Alt+S", "^", "SHIFT+LOGO+r" },
        { "French", { { 15, "R" }, { 1, "S" }, { 50, "\u00B2" } },
            { { 15, { "r", "" } }, { 1, { "s", "" } }, { 50, { "twosuperior", "" } } }, "Shift+Super+R", "Ctrl+Alt+S",
            "\u00B2", "SHIFT+LOGO+r" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout(c.labels, c.symbols);
        ReadingSettings& settings = layout.settings;
        settings.setReadHotkey(HotkeyCombo { 15, HotkeyCombo::kShift | HotkeyCombo::kCommand, "\u21E7\u2318R" });
        settings.setSaveHotkey(HotkeyCombo { 1, HotkeyCombo::kControl | HotkeyCombo::kOption, "\u2303\u2325S" });
        const KeyNames& names = *layout.names;
        EXPECT_EQ(names.text(settings.readHotkey()), QString::fromUtf8(c.read));
        EXPECT_EQ(names.text(*settings.saveHotkey()), QString::fromUtf8(c.save));
        EXPECT_EQ(names.keyText(settings), QString::fromUtf8(c.backtick));
        EXPECT_EQ(PortalGlobalHotkeys::preferredTrigger(HotkeyChord { 15, settings.readHotkey().modifiers },
                      names.symbols()),
            QString::fromUtf8(c.trigger));
    }
}

// Both keys below Esc are the key left of 1 on a PC keyboard: on a layout whose symbol there is not
// Latin, either one is named by that key's US symbol, as the desktop is asked for it and as sway's
// lines bind it, never by the Mac keyboard's print.
TEST(KeyNames, NamesBothKeysBelowEscAsTheDesktopIsAskedForThem)
{
    Layout layout({ { 10, "\u0401" }, { 50, "\u0401" } },
        { { 10, { "Cyrillic_io", "" } }, { 50, { "Cyrillic_io", "" } } });
    for (const HotkeyCombo& hold : HotkeyCombo::holdKeyPresets()) {
        if (hold.keyCode != 10 && hold.keyCode != 50)
            continue;
        SCOPED_TRACE(hold.display);
        layout.settings.setHoldKey(hold);
        EXPECT_EQ(layout.names->keyText(layout.settings), QStringLiteral("`"));
        EXPECT_EQ(layout.names->swayKey(layout.settings), QStringLiteral("grave"));
    }
}

// Whether a tray shows the icon is part of what the words follow: a change is announced once.
TEST(KeyNames, AnnouncesWhetherATrayShowsTheIcon)
{
    FakeGlobalHotkeys keyboard;
    KeyNames names(keyboard, ReadingContext { .route = ReadingRoute::ScreenCast });
    QSignalSpy changed(&names, &KeyNames::changed);
    EXPECT_TRUE(names.context().trayVisible);
    names.setTrayVisible(true);
    EXPECT_EQ(changed.count(), 0);
    names.setTrayVisible(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(names.context().trayVisible);
}

} // namespace
} // namespace sayloft
