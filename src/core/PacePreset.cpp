#include "PacePreset.h"

#include <cmath>

namespace sayloft {

namespace {

struct PaceRow
{
    PacePreset preset;
    std::string_view name;
    std::string_view label;
    float rate;
    double speedMultiplier;
};

constexpr std::array<PaceRow, 6> kPaces { {
    { PacePreset::Slow, "slow", "Slow", 0.30f, 0.85 },
    { PacePreset::Normal, "normal", "Normal", 0.50f, 1.0 },
    { PacePreset::Fast, "fast", "Fast", 0.55f, 1.15 },
    { PacePreset::Faster, "faster", "Faster", 0.60f, 1.3 },
    { PacePreset::VeryFast, "veryFast", "Very Fast", 0.65f, 1.5 },
    { PacePreset::Maximum, "maximum", "Maximum", 0.72f, 1.75 },
} };

const PaceRow& row(PacePreset preset)
{
    for (const PaceRow& candidate : kPaces) {
        if (candidate.preset == preset) {
            return candidate;
        }
    }
    return kPaces[1];
}

} // namespace

std::string_view toString(PacePreset preset)
{
    return row(preset).name;
}

std::optional<PacePreset> pacePresetFromString(std::string_view raw)
{
    for (const PaceRow& candidate : kPaces) {
        if (candidate.name == raw) {
            return candidate.preset;
        }
    }
    return std::nullopt;
}

std::string_view label(PacePreset preset)
{
    return row(preset).label;
}

float rate(PacePreset preset)
{
    return row(preset).rate;
}

double speedMultiplier(PacePreset preset)
{
    return row(preset).speedMultiplier;
}

SpeedSplit splitSpeed(PacePreset preset, double lowest, double highest)
{
    const double multiplier = speedMultiplier(preset);
    double provider = multiplier <= lowest ? lowest : multiplier;
    if (highest < provider) {
        provider = highest;
    }
    // A zero, negative or undefined service speed has no playback rate to make up for it; the
    // audio player would be handed an infinite or undefined rate.
    if (!(std::isfinite(provider) && provider > 0.0)) {
        return { 1.0, multiplier };
    }
    return { provider, multiplier / provider };
}

} // namespace sayloft
