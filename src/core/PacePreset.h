#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sayloft {

// The user's reading speed, one of six fixed steps, slowest first. Stored by its case name;
// an absent or unknown stored name counts as Normal.
enum class PacePreset { Slow, Normal, Fast, Faster, VeryFast, Maximum };

// Every preset in menu order, slowest first.
inline constexpr std::array<PacePreset, 6> kAllPacePresets = { PacePreset::Slow, PacePreset::Normal, PacePreset::Fast,
    PacePreset::Faster, PacePreset::VeryFast, PacePreset::Maximum };

// The stored name ("slow" ... "maximum").
std::string_view toString(PacePreset preset);
// Exact match on the stored name, case included; nothing for anything else.
std::optional<PacePreset> pacePresetFromString(std::string_view raw);
// The name menus show ("Very Fast").
std::string_view label(PacePreset preset);
// The rate handed to the system speech synthesizer, on its utterance-rate scale.
float rate(PacePreset preset);
// The speed factor for online voices; 1 is normal speed.
double speedMultiplier(PacePreset preset);

// How an online voice reaches the preset's speed: the service speaks at providerSpeed and the rest,
// playbackRate, is applied locally when the audio plays; together they multiply to the preset's factor.
struct SpeedSplit
{
    double providerSpeed = 1.0;
    double playbackRate = 1.0;
    bool operator==(const SpeedSplit&) const = default;
};

// Splits the preset's factor for a service that accepts speeds from lowest to highest (both positive).
// A range that would leave the service no positive speed puts the whole factor on local playback.
SpeedSplit splitSpeed(PacePreset preset, double lowest, double highest);

} // namespace sayloft
