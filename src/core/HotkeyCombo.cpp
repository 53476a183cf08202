#include "HotkeyCombo.h"

#include "Json.h"

#include <nlohmann/json.hpp>

namespace sayloft {

namespace {

std::optional<std::uint32_t> unsigned32(const nlohmann::json& object, std::string_view key)
{
    const auto number = Json::integer(object, key);
    if (!number || *number < 0 || *number > std::int64_t { UINT32_MAX }) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*number);
}

} // namespace

std::string_view HotkeyCombo::keyEquivalent() const
{
    switch (keyCode) {
    case 1:
        return "s";
    case 15:
        return "r";
    case 35:
        return "p";
    case 47:
        return ".";
    case 49:
        return " ";
    default:
        return "";
    }
}

nlohmann::json HotkeyCombo::toJson() const
{
    return nlohmann::json { { "keyCode", keyCode }, { "modifiers", modifiers }, { "display", display } };
}

std::optional<HotkeyCombo> HotkeyCombo::fromJson(const nlohmann::json& value)
{
    auto keyCode = unsigned32(value, "keyCode");
    auto modifiers = unsigned32(value, "modifiers");
    auto display = Json::string(value, "display");
    if (!keyCode || !modifiers || !display) {
        return std::nullopt;
    }
    return HotkeyCombo { *keyCode, *modifiers, std::move(*display) };
}

const std::vector<HotkeyCombo>& HotkeyCombo::readPresets()
{
    static const std::vector<HotkeyCombo> presets = {
        { 15, 768, "⇧⌘R" },
        { 15, 6144, "⌃⌥R" },
        { 49, 6144, "⌃⌥Space" },
        { 15, 2304, "⌥⌘R" },
        { 15, 4608, "⌃⇧R" },
        { 96, 0, "F5" },
    };
    return presets;
}

const std::vector<HotkeyCombo>& HotkeyCombo::holdKeyPresets()
{
    static const std::vector<HotkeyCombo> presets = {
        { 50, 0, "` (key below Esc)" },
        { 10, 0, "§ (ISO key below Esc)" },
        { 97, 0, "F6" },
    };
    return presets;
}

const std::vector<HotkeyCombo>& HotkeyCombo::savePresets()
{
    static const std::vector<HotkeyCombo> presets = {
        { 1, 6144, "⌃⌥S" },
        { 1, 4608, "⌃⇧S" },
    };
    return presets;
}

const std::vector<HotkeyCombo>& HotkeyCombo::pausePresets()
{
    static const std::vector<HotkeyCombo> presets = {
        { 15, 2816, "⌥⇧⌘R" },
        { 35, 6144, "⌃⌥P" },
        { 49, 6144, "⌃⌥Space" },
    };
    return presets;
}

const std::vector<HotkeyCombo>& HotkeyCombo::stopPresets()
{
    static const std::vector<HotkeyCombo> presets = {
        { 15, 4864, "⌃⇧⌘R" },
        { 47, 6144, "⌃⌥." },
    };
    return presets;
}

std::optional<HotkeySlot> hotkeySlotFromId(std::uint32_t id)
{
    if (id < 1 || id > 5) {
        return std::nullopt;
    }
    return static_cast<HotkeySlot>(id);
}

} // namespace sayloft

std::size_t std::hash<sayloft::HotkeyCombo>::operator()(const sayloft::HotkeyCombo& combo) const noexcept
{
    std::size_t seed = std::hash<std::string>()(combo.display);
    for (const std::uint32_t part : { combo.keyCode, combo.modifiers }) {
        seed ^= std::hash<std::uint32_t>()(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
