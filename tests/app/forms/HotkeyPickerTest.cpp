#include "forms/HotkeyPicker.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(HotkeyPickerRows, EachListWithItsNoneRowAndTheIndexRule)
{
    const auto labels = [](const std::vector<HotkeyPicker::Row>& rows) {
        QStringList list;
        for (const auto& row : rows) {
            list << row.label;
        }
        return list;
    };
    using None = HotkeyPicker::NoneRow;
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::holdKeyPresets(), None::Offered)),
        (QStringList { "None", "` (key below Esc)", "§ (ISO key below Esc)", "F6" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent)),
        (QStringList { "⇧⌘R", "⌃⌥R", "⌃⌥Space", "⌥⌘R", "⌃⇧R", "F5" }));
    EXPECT_EQ(
        labels(HotkeyPicker::rows(HotkeyCombo::savePresets(), None::Offered)), (QStringList { "None", "⌃⌥S", "⌃⇧S" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered)),
        (QStringList { "None", "⌥⇧⌘R", "⌃⌥P", "⌃⌥Space" }));
    EXPECT_EQ(
        labels(HotkeyPicker::rows(HotkeyCombo::stopPresets(), None::Offered)), (QStringList { "None", "⌃⇧⌘R", "⌃⌥." }));

    const auto withNone = HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered);
    const auto withoutNone = HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent);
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
        EXPECT_EQ(HotkeyPicker::indexOf(entry.rows, entry.stored), entry.index);
    }
}

} // namespace
} // namespace sayloft
