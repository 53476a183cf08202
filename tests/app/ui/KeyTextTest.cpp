#include "ui/KeyText.h"

#include "defaults/FakeDefaults.h"
#include "settings/ReadingSettings.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(KeyTextTest, HoldKeyUpToItsFirstSpaceElseTheReadShortcut)
{
    struct Case
    {
        std::optional<std::string> holdDisplay;
        std::string readDisplay;
        const char* expected;
    };
    const Case cases[] = {
        { std::string("` (key below Esc)"), "⇧⌘R", "`" },
        { std::string("§ (ISO key below Esc)"), "⇧⌘R", "§" },
        { std::string("F13"), "⇧⌘R", "F13" },
        { std::string(" odd key"), "⇧⌘R", "" },
        { std::string(" "), "⇧⌘R", "" },
        { std::string("F13 "), "⇧⌘R", "F13" },
        { std::nullopt, "⌃⌥R", "⌃⌥R" },
        { std::nullopt, "⇧⌘ Space", "⇧⌘ Space" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FakeDefaults defaults;
        ReadingSettings settings(defaults);
        settings.setReadHotkey(HotkeyCombo { 15, HotkeyCombo::kShift, c.readDisplay });
        if (c.holdDisplay) {
            settings.setHoldKey(HotkeyCombo { 50, 0, *c.holdDisplay });
        } else {
            settings.setHoldKey(std::nullopt);
        }
        EXPECT_EQ(keyText(settings), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace sayloft
