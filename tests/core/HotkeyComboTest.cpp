#include "HotkeyCombo.h"

#include "Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

using namespace sayloft;

TEST(HotkeyComboTest, JsonRoundTripAndStoredForm)
{
    const HotkeyCombo combo { 15, 2816, "⌥⇧⌘R" };
    EXPECT_EQ(Json::dump(combo.toJson()), R"({"display":"⌥⇧⌘R","keyCode":15,"modifiers":2816})");
    EXPECT_EQ(HotkeyCombo::fromJson(combo.toJson()), combo);
    const HotkeyCombo widest { UINT32_MAX, UINT32_MAX, "" };
    EXPECT_EQ(HotkeyCombo::fromJson(widest.toJson()), widest);
}

TEST(HotkeyComboTest, DecodingNeedsThreeKeysAndUnsigned32BitNumbers)
{
    struct Row
    {
        const char* json;
        std::optional<HotkeyCombo> expected;
    };
    const Row rows[] = {
        { R"({"keyCode":15,"modifiers":768,"display":"⇧⌘R"})", HotkeyCombo { 15, 768, "⇧⌘R" } },
        { R"({"display":"F5","modifiers":0,"keyCode":96,"extra":[1]})", HotkeyCombo { 96, 0, "F5" } },
        { R"({"keyCode":15.0,"modifiers":768,"display":"x"})", HotkeyCombo { 15, 768, "x" } },
        { R"({"keyCode":4294967295,"modifiers":0,"display":"x"})", HotkeyCombo { UINT32_MAX, 0, "x" } },
        { R"({"keyCode":15,"modifiers":768})", std::nullopt },
        { R"({"modifiers":768,"display":"x"})", std::nullopt },
        { R"({"keyCode":15,"display":"x"})", std::nullopt },
        { R"({"keyCode":-1,"modifiers":0,"display":"x"})", std::nullopt },
        { R"({"keyCode":4294967296,"modifiers":0,"display":"x"})", std::nullopt },
        { R"({"keyCode":15.5,"modifiers":0,"display":"x"})", std::nullopt },
        { R"({"keyCode":"15","modifiers":0,"display":"x"})", std::nullopt },
        { R"({"keyCode":15,"modifiers":null,"display":"x"})", std::nullopt },
        { R"({"keyCode":15,"modifiers":0,"display":7})", std::nullopt },
        { R"([15,768,"⇧⌘R"])", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        const auto json = Json::parse(row.json);
        ASSERT_TRUE(json.has_value());
        EXPECT_EQ(HotkeyCombo::fromJson(*json), row.expected);
    }
}

TEST(HotkeyComboTest, KeyEquivalents)
{
    const std::pair<std::uint32_t, std::string_view> rows[] = {
        { 1, "s" },
        { 15, "r" },
        { 35, "p" },
        { 47, "." },
        { 49, " " },
        { 96, "" },
        { 50, "" },
        { 0, "" },
    };
    for (const auto& [keyCode, expected] : rows) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ((HotkeyCombo { keyCode, HotkeyCombo::kCommand, "" }.keyEquivalent()), expected);
    }
}

TEST(HotkeyComboTest, PresetListsInOrder)
{
    using List = std::vector<HotkeyCombo>;
    EXPECT_EQ(HotkeyCombo::readPresets(),
        (List { { 15, 768, "⇧⌘R" }, { 15, 6144, "⌃⌥R" }, { 49, 6144, "⌃⌥Space" }, { 15, 2304, "⌥⌘R" },
            { 15, 4608, "⌃⇧R" }, { 96, 0, "F5" } }));
    EXPECT_EQ(HotkeyCombo::holdKeyPresets(),
        (List { { 50, 0, "` (key below Esc)" }, { 10, 0, "§ (ISO key below Esc)" }, { 97, 0, "F6" } }));
    EXPECT_EQ(HotkeyCombo::savePresets(), (List { { 1, 6144, "⌃⌥S" }, { 1, 4608, "⌃⇧S" } }));
    EXPECT_EQ(
        HotkeyCombo::pausePresets(), (List { { 15, 2816, "⌥⇧⌘R" }, { 35, 6144, "⌃⌥P" }, { 49, 6144, "⌃⌥Space" } }));
    EXPECT_EQ(HotkeyCombo::stopPresets(), (List { { 15, 4864, "⌃⇧⌘R" }, { 47, 6144, "⌃⌥." } }));
    // The masks are the named modifier bits added together.
    EXPECT_EQ(HotkeyCombo::readPresets()[0].modifiers, HotkeyCombo::kCommand + HotkeyCombo::kShift);
    EXPECT_EQ(
        HotkeyCombo::stopPresets()[0].modifiers, HotkeyCombo::kControl + HotkeyCombo::kShift + HotkeyCombo::kCommand);
}

TEST(HotkeyComboTest, EqualAndHashedByAllThreeFields)
{
    const HotkeyCombo combo { 49, 6144, "⌃⌥Space" };
    std::unordered_set<HotkeyCombo> set { combo, HotkeyCombo { 49, 6144, "⌃⌥Space" } };
    EXPECT_EQ(set.size(), 1u);
    for (const HotkeyCombo& other : { HotkeyCombo { 48, 6144, "⌃⌥Space" }, HotkeyCombo { 49, 4096, "⌃⌥Space" },
             HotkeyCombo { 49, 6144, "⌃⌥ Space" } }) {
        EXPECT_NE(combo, other);
        set.insert(other);
    }
    EXPECT_EQ(set.size(), 4u);
}

TEST(HotkeyComboTest, SlotsFromHotkeyIds)
{
    const std::pair<std::uint32_t, std::optional<HotkeySlot>> rows[] = {
        { 0, std::nullopt },
        { 1, HotkeySlot::Read },
        { 2, HotkeySlot::PauseResume },
        { 3, HotkeySlot::Stop },
        { 4, HotkeySlot::HoldKey },
        { 5, HotkeySlot::Save },
        { 6, std::nullopt },
        { 9, std::nullopt },
        { UINT32_MAX, std::nullopt },
    };
    for (const auto& [id, slot] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(hotkeySlotFromId(id), slot);
        if (slot) {
            EXPECT_EQ(static_cast<std::uint32_t>(*slot), id);
        }
    }
}
