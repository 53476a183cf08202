#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// One global shortcut: a virtual key code, a modifier mask and the text shown for it. Key codes and
// masks keep the stored numbering (15 R, 1 S, 35 P, 47 period, 49 space, 50 and 10 the key below
// Esc, 96 F5, 97 F6; command 256, shift 512, option 2048, control 4096); the hot-key layer maps
// them to the window system's keys. A plain value, equal and hashed by all three fields.
struct HotkeyCombo
{
    static constexpr std::uint32_t kCommand = 256;
    static constexpr std::uint32_t kShift = 512;
    static constexpr std::uint32_t kOption = 2048;
    static constexpr std::uint32_t kControl = 4096;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0; // 0 = no modifier
    // UTF-8; modifier glyphs in the order ⌃ ⌥ ⇧ ⌘, then the key ("⇧⌘R").
    std::string display;

    bool operator==(const HotkeyCombo&) const = default;

    // The character a menu item shows for the key: "s", "r", "p", "." or " " (space); empty for
    // every other key.
    std::string_view keyEquivalent() const;

    // {"keyCode": number, "modifiers": number, "display": string}.
    nlohmann::json toJson() const;
    // Nothing unless all three keys are there, the numbers are whole and fit 32 unsigned bits and
    // the display is text. Other keys are ignored.
    static std::optional<HotkeyCombo> fromJson(const nlohmann::json& value);

    // The choices the shortcut settings offer, in order; the first of each list except the stop
    // list is its setting's default.
    static const std::vector<HotkeyCombo>& readPresets();
    static const std::vector<HotkeyCombo>& holdKeyPresets();
    static const std::vector<HotkeyCombo>& savePresets();
    static const std::vector<HotkeyCombo>& pausePresets();
    static const std::vector<HotkeyCombo>& stopPresets();
};

// The five shortcut slots; the raw value is the hot-key id each is registered under.
enum class HotkeySlot : std::uint32_t { Read = 1, PauseResume = 2, Stop = 3, HoldKey = 4, Save = 5 };

// The slot registered under a hot-key id; nothing for any other id.
std::optional<HotkeySlot> hotkeySlotFromId(std::uint32_t id);

} // namespace sayloft

template <> struct std::hash<sayloft::HotkeyCombo>
{
    std::size_t operator()(const sayloft::HotkeyCombo& combo) const noexcept;
};
