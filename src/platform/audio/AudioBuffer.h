#pragma once

#include <vector>

namespace sayloft {

// Mono audio: 32-bit float samples (nominally -1 to 1) at `sampleRate` frames per second.
struct AudioBuffer
{
    std::vector<float> samples;
    int sampleRate = 24000;

    // The length in seconds; 0 for a buffer without a usable rate.
    double seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
    bool operator==(const AudioBuffer&) const = default;
};

} // namespace sayloft
