/*
 * Checks how the hotkey picker turns a preset list into rows: an optional leading "None" row, then
 * each preset labelled through the keyboard layout's KeyLabels. It also checks how indexOf finds
 * the row matching a stored combo.
 */
#include "forms/HotkeyPicker.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(HotkeyPickerRows, EachListWithItsNoneRowAndTheIndexRule)
{
    // Reduces rows to their labels so each list compares as one QStringList.
    const auto labels = [](const std::vector<HotkeyPicker::Row>& rows) {
        QStringList list;
        for (const auto& row : rows) {
            list << row.label;
        }
        return list;
    };
    using None = HotkeyPicker::NoneRow;
    // An empty KeyLabels leaves every preset with its default label.
    const KeyLabels us;
    // A Swiss layout: § on the key left of 1.
    const KeyLabels swiss { { 10, QStringLiteral("§") }, { 50, QStringLiteral("§") } };
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::holdKeyPresets(), None::Offered, us)),
        (QStringList { "None", "` (key below Esc)", "§ (ISO key below Esc)", "F6" }));
    // With the Swiss labels the first hold preset reads "§" instead of "`", while the ISO preset
    // reads "§" under either layout.
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::holdKeyPresets(), None::Offered, swiss)),
        (QStringList { "None", "§ (key below Esc)", "§ (ISO key below Esc)", "F6" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent, us)),
        (QStringList { "Shift+Super+R", "Ctrl+Alt+R", "Ctrl+Alt+Space", "Alt+Super+R", "Ctrl+Shift+R", "F5" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::savePresets(), None::Offered, us)),
        (QStringList { "None", "Ctrl+Alt+S", "Ctrl+Shift+S" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered, us)),
        (QStringList { "None", "Alt+Shift+Super+R", "Ctrl+Alt+P", "Ctrl+Alt+Space" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::stopPresets(), None::Offered, us)),
        (QStringList { "None", "Ctrl+Shift+Super+R", "Ctrl+Alt+." }));

    const auto withNone = HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered, us);
    const auto withoutNone = HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent, us);
    // Index 1 of the pause presets, which sits at row 2 once the None row comes first.
    const HotkeyCombo pause = HotkeyCombo::pausePresets()[1];
    const struct
    {
        const char* name;
        const std::vector<HotkeyPicker::Row>& rows;
        std::optional<HotkeyCombo> stored;
        int index;
    } cases[] = {
        { "none stored", withNone, std::nullopt, 0 },
        { "none stored, no None row", withoutNone, std::nullopt, -1 },
        { "a preset", withNone, pause, 2 },
        { "same keys, another display", withNone, HotkeyCombo { pause.keyCode, pause.modifiers, "P" }, -1 },
        { "same display, other modifiers", withNone,
            HotkeyCombo { pause.keyCode, HotkeyCombo::kCommand, pause.display }, -1 },
        { "the first read preset", withoutNone, HotkeyCombo::readPresets()[0], 0 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // indexOf matches key code, modifiers and display together. Changing only the display to
        // "P", or only the modifiers, gives -1. With nothing stored it returns the None row, 0, or
        // -1 when the rows have none. The pause preset at list index 1 lands on row 2 behind the
        // None row.
        EXPECT_EQ(HotkeyPicker::indexOf(entry.rows, entry.stored), entry.index);
    }
}

} // namespace
} // namespace sayloft
