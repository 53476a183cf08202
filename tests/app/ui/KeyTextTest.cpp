/*
 * Checks how stored shortcuts, which keep a key code, modifiers and display text written with Mac
 * glyphs, become names as Linux desktops write them. shortcutText and keyText take a KeyLabels map
 * from key codes to the current layout's labels; a label for the combo's own key replaces the
 * key's part of the text, and an empty map leaves the stored key text. KeyNames reads those labels
 * from a keyboard and keeps them until the keyboard announces a change.
 */
#include "ui/KeyText.h"

#include "defaults/FakeDefaults.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The stored texts' glyphs, which mean nothing on a PC keyboard.
const QString kGlyphs = QString::fromUtf8("⌘⌥⇧⌃");

// True when any of the four Mac modifier glyphs appears anywhere in the text.
bool hasGlyph(const QString& text)
{
    for (const QChar glyph : kGlyphs) {
        if (text.contains(glyph))
            return true;
    }
    return false;
}

// Some labels here match the stored key names ("S", "R", "Space"), so those cases show that a
// label equal to the name leaves the text as it was.
const KeyLabels kGerman { { 1, "S" }, { 10, "^" }, { 15, "R" }, { 35, "P" }, { 47, "." }, { 49, "Space" }, { 50, "^" },
    { 96, "F5" }, { 97, "F6" } };

TEST(KeyTextTest, StoredShortcutsAreNamedAsLinuxDesktopsNameThem)
{
    struct Case
    {
        HotkeyCombo combo;
        KeyLabels labels;
        const char* expected;
    };
    // Only the key's part changes: code 47 labelled ":" turns "⌃⌥." into "Ctrl+Alt+:", and for "`
    // (key below Esc)" the part before the first space is replaced while the description stays. An
    // empty display gives empty text even when labels are given.
    const Case cases[] = {
        { { 15, 768, "⇧⌘R" }, {}, "Shift+Super+R" },
        { { 15, 6144, "⌃⌥R" }, {}, "Ctrl+Alt+R" },
        { { 49, 6144, "⌃⌥Space" }, {}, "Ctrl+Alt+Space" },
        { { 15, 2304, "⌥⌘R" }, {}, "Alt+Super+R" },
        { { 15, 4608, "⌃⇧R" }, {}, "Ctrl+Shift+R" },
        { { 15, 2816, "⌥⇧⌘R" }, {}, "Alt+Shift+Super+R" },
        { { 15, 4864, "⌃⇧⌘R" }, {}, "Ctrl+Shift+Super+R" },
        { { 47, 6144, "⌃⌥." }, {}, "Ctrl+Alt+." },
        { { 96, 0, "F5" }, {}, "F5" },
        { { 50, 0, "` (key below Esc)" }, {}, "` (key below Esc)" },
        // The key by the symbol the layout gives it; the stored description stays.
        { { 50, 0, "` (key below Esc)" }, kGerman, "^ (key below Esc)" },
        { { 10, 0, "§ (ISO key below Esc)" }, { { 10, "²" } }, "² (ISO key below Esc)" },
        { { 47, 6144, "⌃⌥." }, { { 47, ":" } }, "Ctrl+Alt+:" }, // French: the period key types ":"
        { { 15, 768, "⇧⌘R" }, { { 15, "К" } }, "Shift+Super+К" }, // Russian
        { { 1, 6144, "⌃⌥S" }, kGerman, "Ctrl+Alt+S" },
        { { 49, 6144, "⌃⌥Space" }, kGerman, "Ctrl+Alt+Space" },
        // A label for another key changes nothing.
        { { 15, 768, "⇧⌘R" }, { { 50, "^" } }, "Shift+Super+R" },
        { { 15, 0, "" }, kGerman, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo.display);
        EXPECT_EQ(shortcutText(c.combo, c.labels), QString::fromUtf8(c.expected));
    }
}

TEST(KeyTextTest, NoOfferedShortcutShowsAGlyph)
{
    // Every preset list, with and without labels, must give text that is not empty and holds no
    // glyph.
    for (const auto* presets : { &HotkeyCombo::readPresets(), &HotkeyCombo::holdKeyPresets(),
             &HotkeyCombo::savePresets(), &HotkeyCombo::pausePresets(), &HotkeyCombo::stopPresets() }) {
        for (const HotkeyCombo& combo : *presets) {
            for (const KeyLabels& labels : { KeyLabels {}, kGerman }) {
                const QString text = shortcutText(combo, labels);
                EXPECT_FALSE(hasGlyph(text)) << text.toStdString();
                EXPECT_FALSE(text.isEmpty()) << combo.display;
            }
        }
    }
}

TEST(KeyTextTest, HoldKeyUpToItsFirstSpaceElseTheReadShortcut)
{
    struct Case
    {
        std::optional<std::string> holdDisplay;
        std::string readDisplay;
        KeyLabels labels;
        const char* expected;
    };
    // The hold key's text runs up to its first space: "F13 " gives "F13", while " odd key" and " "
    // give empty text, and the German "^" is not put in. Without a hold key, the whole read
    // shortcut is named.
    const Case cases[] = {
        { std::string("` (key below Esc)"), "⇧⌘R", {}, "`" },
        { std::string("` (key below Esc)"), "⇧⌘R", kGerman, "^" },
        { std::string("` (key below Esc)"), "⇧⌘R", { { 50, "²" } }, "²" },
        { std::string("§ (ISO key below Esc)"), "⇧⌘R", {}, "§" },
        { std::string("F13"), "⇧⌘R", {}, "F13" },
        { std::string(" odd key"), "⇧⌘R", kGerman, "" },
        { std::string(" "), "⇧⌘R", {}, "" },
        { std::string("F13 "), "⇧⌘R", {}, "F13" },
        { std::nullopt, "⌃⌥R", {}, "Ctrl+Alt+R" },
        { std::nullopt, "⇧⌘R", kGerman, "Shift+Super+R" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FakeDefaults defaults;
        ReadingSettings settings(defaults);
        // The combo always carries kShift, yet "⌃⌥R" is expected as "Ctrl+Alt+R", so the words
        // follow the display text and not the modifiers.
        settings.setReadHotkey(HotkeyCombo { 15, HotkeyCombo::kShift, c.readDisplay });
        if (c.holdDisplay) {
            settings.setHoldKey(HotkeyCombo { 50, 0, *c.holdDisplay });
        } else {
            settings.setHoldKey(std::nullopt);
        }
        EXPECT_EQ(keyText(settings, c.labels), QString::fromUtf8(c.expected));
    }
}

TEST(KeyTextTest, KeyNamesFollowTheKeyboard)
{
    FakeGlobalHotkeys keyboard;
    keyboard.setKeyLabels({ { 50, "`" } });
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    {
        KeyNames names(keyboard);
        QSignalSpy changed(&names, &KeyNames::changed);
        EXPECT_EQ(names.keyText(settings), "`");
        EXPECT_EQ(names.saveKeyText(settings), "Ctrl+Alt+S");

        // The fake's labels change silently; KeyNames keeps its copy until changeKeyboard
        // announces the change, which emits changed once and makes it read again.
        keyboard.setKeyLabels({ { 50, "^" } });
        EXPECT_EQ(names.keyText(settings), "`") << "read again only when the keyboard says it changed";
        keyboard.changeKeyboard();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(names.keyText(settings), "^");
        EXPECT_EQ(names.text(HotkeyCombo::holdKeyPresets().front()), "^ (key below Esc)");
    }
    // Gone, it no longer listens.
    keyboard.changeKeyboard();
}

} // namespace
} // namespace sayloft
