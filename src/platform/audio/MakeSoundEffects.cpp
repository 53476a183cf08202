// Build tool: synthesises the feedback sounds as small WAV files (16-bit PCM, mono, 44100 Hz), so
// the program ships sounds of its own making. Usage: make_sound_effects <output folder>; writes
// tink.wav and pop.wav there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;

// One sample of the sound at `t` seconds, nominally -1 to 1.
using Wave = std::function<double(double t)>;

std::vector<std::int16_t> render(double seconds, const Wave& wave)
{
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = std::clamp(wave(static_cast<double>(i) / kSampleRate), -1.0, 1.0);
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

// A short rise, then an exponential fall, so that neither end clicks.
double envelope(double t, double attack, double decay, double length)
{
    const double rise = std::min(1.0, t / attack);
    const double fall = std::exp(-t / decay);
    const double tail = std::min(1.0, (length - t) / 0.004); // fade the last 4 ms to silence
    return rise * fall * std::max(0.0, tail);
}

void put32(std::ofstream& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put16(std::ofstream& out, std::uint16_t value)
{
    out.put(static_cast<char>(value & 0xff));
    out.put(static_cast<char>(value >> 8));
}

bool writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16); // PCM format chunk
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2); // bytes per second
    put16(out, 2); // bytes per frame
    put16(out, 16); // bits per sample
    out.write("data", 4);
    put32(out, dataBytes);
    for (const std::int16_t sample : samples)
        put16(out, static_cast<std::uint16_t>(sample));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_effects <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    constexpr double twoPi = 2 * std::numbers::pi;

    // Tink: a bright, bell-like ping with one overtone.
    constexpr double tinkLength = 0.12;
    const auto tink = render(tinkLength, [&](double t) {
        const double tone = std::sin(twoPi * 3136.0 * t) + 0.35 * std::sin(twoPi * 6272.0 * t);
        return 0.45 * tone * envelope(t, 0.002, 0.025, tinkLength);
    });

    // Pop: a quick, low tone that falls in pitch.
    constexpr double popLength = 0.07;
    const auto pop = render(popLength, [&](double t) {
        // The phase of a glide from 900 Hz down towards 250 Hz.
        const double glide = 0.012;
        const double phase = twoPi * (250.0 * t + 650.0 * glide * (1.0 - std::exp(-t / glide)));
        return 0.6 * std::sin(phase) * envelope(t, 0.001, 0.015, popLength);
    });

    if (!writeWav(folder / "tink.wav", tink) || !writeWav(folder / "pop.wav", pop)) {
        std::fprintf(stderr, "make_sound_effects: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
