#include "ui/KeyNames.h"

#include "HotkeyCombo.h"
#include "defaults/FakeDefaults.h"
#include "desktop/FakeCustomShortcuts.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "settings/ReadingSettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

constexpr std::uint32_t kHoldKey = static_cast<std::uint32_t>(HotkeySlot::HoldKey);
constexpr std::uint32_t kRead = static_cast<std::uint32_t>(HotkeySlot::Read);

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
        KeyNames names(keyboard, c.session, &custom);
        EXPECT_EQ(names.route(), c.route);
        EXPECT_EQ(names.presentation(settings).key, QString::fromUtf8(c.key));
        // Only a portal that answered with an error is said to lack the service; a refusal is a refusal.
        EXPECT_EQ(names.presentation(settings).caption.contains(QStringLiteral("no shortcut service")),
            c.error == HotkeyServiceError::PortalFailed);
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
        FakeGlobalHotkeys keyboard;
        keyboard.setKeyLabels(c.labels);
        keyboard.setKeySymbols(c.symbols);
        FakeDefaults defaults;
        ReadingSettings settings(defaults);
        KeyNames names(keyboard);
        const QString caption = names.presentation(settings).caption;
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
    KeyNames names(keyboard, SessionKind::Wayland, &custom);
    QSignalSpy changed(&names, &KeyNames::changed);
    EXPECT_EQ(names.route(), ReadingKeyRoute::None);
    custom.add({ KeyNames::kCustomShortcutName, "sayloft --read", "<Shift><Super>r" });
    names.refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names.route(), ReadingKeyRoute::CustomShortcut);
    EXPECT_EQ(names.customShortcutKey(), "Shift+Super+R");
}

} // namespace
} // namespace sayloft
