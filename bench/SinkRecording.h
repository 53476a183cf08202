#pragma once

// Reading what a private sound server's null sink played (a recording of float frames at 24000 Hz,
// mono) and tying its frames to the clock, for the benchmarks that time sound where the user hears it.
#include "SpeechBenchSupport.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace sayloft::bench {

constexpr int kSinkSampleRate = 24000; // the recorder's

// The frames of a recording so far, from frame `from` on.
inline std::vector<float> recordedFrames(const std::filesystem::path& file, std::size_t from = 0)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * sizeof(float)));
    std::vector<float> result;
    float frame = 0.0f;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame))
        result.push_back(frame);
    return result;
}

inline std::size_t recordedFrameCount(const std::filesystem::path& file)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::size_t>(bytes / sizeof(float));
}

// The index of the first sounding frame at or after `from`.
inline std::optional<std::size_t> firstSounding(const std::vector<float>& samples, std::size_t from)
{
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.01f)
            return i;
    }
    return std::nullopt;
}

inline std::optional<std::size_t> lastSounding(const std::vector<float>& samples)
{
    for (std::size_t i = samples.size(); i > 0; --i) {
        if (std::fabs(samples[i - 1]) > 0.01f)
            return i - 1;
    }
    return std::nullopt;
}

// When the sink played a frame of the recording: the recorder's blocks arrive late by up to a block,
// but the last frame of a block that has just arrived was played just now. Waiting for the next block
// ties frame numbers to the clock.
class SinkClock
{
public:
    explicit SinkClock(const std::filesystem::path& recording)
    {
        const std::size_t before = recordedFrameCount(recording);
        const auto until = WallClock::now() + std::chrono::seconds(2);
        while (recordedFrameCount(recording) == before && WallClock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_at = WallClock::now();
        m_frame = recordedFrameCount(recording);
    }
    std::size_t frame() const { return m_frame; }
    WallClock::time_point timeOf(std::size_t frame) const
    {
        const double seconds = (static_cast<double>(frame) - static_cast<double>(m_frame)) / kSinkSampleRate;
        return m_at + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds));
    }

private:
    WallClock::time_point m_at;
    std::size_t m_frame = 0;
};

} // namespace sayloft::bench
