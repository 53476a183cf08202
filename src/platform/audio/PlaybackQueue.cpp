/*
 * Converts each buffer to 24000 Hz as it is scheduled and queues its frames; render copies them
 * out directly at tempo 1 and sends them through SoundTouch otherwise. Each completion waits as a
 * marker placed at its buffer's end, counted in total scheduled frames, and collectDue makes it
 * due once the played count reaches that end. Public methods take the one mutex; the private
 * helpers expect it to be held.
 */
#include "audio/PlaybackQueue.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sayloft {

namespace {

constexpr double kMinimumTempo = 1.0 / 32.0;
constexpr double kMaximumTempo = 32.0;
// Input handed to the stretcher at a time; small, so that its output starts early.
constexpr std::int64_t kStretchBlock = 512;

} // namespace

PlaybackQueue::PlaybackQueue()
    : m_stretcher(std::make_unique<soundtouch::SoundTouch>())
{
    m_stretcher->setSampleRate(kSampleRate);
    m_stretcher->setChannels(1);
}

PlaybackQueue::~PlaybackQueue() = default;

std::vector<float> PlaybackQueue::convert(AudioBuffer buffer)
{
    // An empty buffer only marks a place; the resampler's state carries on past it.
    if (buffer.samples.empty())
        return {};
    // Samples already at the output rate pass unchanged; clearing m_inputRate makes the next
    // buffer at another rate restart the resampler.
    if (buffer.sampleRate == kSampleRate) {
        m_inputRate = 0;
        return std::move(buffer.samples);
    }
    // This yields no frames, but schedule still places the buffer's completion marker.
    if (buffer.sampleRate <= 0)
        return {};
    if (buffer.sampleRate != m_inputRate) {
        m_inputRate = buffer.sampleRate;
        m_inputPosition = 0.0;
        m_previousInput = 0.0f;
    }
    // Linear interpolation: speech from the local synthesizer (22050 Hz) is only raised a little in
    // rate, so no energy above the new band limit needs filtering away.
    const std::vector<float>& in = buffer.samples;
    const auto count = static_cast<std::int64_t>(in.size());
    // Input frames advanced per output frame: 22050 / 24000 = 0.91875, so 100 input frames read at
    // positions 0, 0.91875, … up to 99 give 108 output frames.
    const double step = static_cast<double>(m_inputRate) / kSampleRate;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(static_cast<double>(count) / step) + 2);
    while (m_inputPosition <= static_cast<double>(count - 1)) {
        const double whole = std::floor(m_inputPosition);
        const auto index = static_cast<std::int64_t>(whole);
        const float left = index < 0 ? m_previousInput : in[static_cast<std::size_t>(index)];
        const float right = index + 1 < count ? in[static_cast<std::size_t>(index + 1)] : left;
        out.push_back(left + static_cast<float>((right - left) * (m_inputPosition - whole)));
        m_inputPosition += step;
    }
    // Carries the overshoot into the next buffer: in that example the position ends at 99.225,
    // which becomes -0.775, so the next buffer's first output lies 0.225 of the way from the old
    // last sample to the new first one.
    m_inputPosition -= static_cast<double>(count);
    m_previousInput = in.back();
    return out;
}

void PlaybackQueue::schedule(AudioBuffer buffer, Completion onPlayedBack)
{
    std::lock_guard lock(m_mutex);
    std::vector<float> frames = convert(std::move(buffer));
    // Grows by zero for an empty buffer, so a marker's end is the count of all frames scheduled up
    // to and including its buffer.
    m_scheduledFrames += frames.size();
    if (!frames.empty())
        m_audio.push_back({ std::move(frames), 0 });
    if (onPlayedBack)
        m_markers.push_back({ m_scheduledFrames, std::move(onPlayedBack) });
    // Collects at once a marker that is already reached, such as an empty buffer scheduled behind
    // fully played audio.
    collectDue();
}

std::int64_t PlaybackQueue::takeInput(float* out, std::int64_t frames)
{
    std::int64_t taken = 0;
    while (taken < frames && !m_audio.empty()) {
        Pending& head = m_audio.front();
        const auto left = static_cast<std::int64_t>(head.frames.size() - head.read);
        const std::int64_t n = std::min(left, frames - taken);
        std::memcpy(out + taken, head.frames.data() + head.read, static_cast<std::size_t>(n) * sizeof(float));
        head.read += static_cast<std::size_t>(n);
        taken += n;
        if (head.read == head.frames.size())
            m_audio.pop_front();
    }
    return taken;
}

// Example: at tempo 2, 100 output frames credit 200 input frames, capped at what was fed, so the
// played count never runs ahead of the input.
void PlaybackQueue::creditStretched(std::int64_t outputFrames)
{
    // Each output frame stands for `tempo` input frames; what the stretcher still holds stays uncounted.
    const double credit = std::min(m_framesInStretcher, static_cast<double>(outputFrames) * m_tempo);
    m_framesInStretcher -= credit;
    m_playedFrames += credit;
}

void PlaybackQueue::settleStretcher()
{
    // Input that was fed but not yet credited counts as played now, so markers inside stretched
    // audio still come due.
    m_playedFrames += m_framesInStretcher;
    m_framesInStretcher = 0.0;
    m_stretcher->clear();
    m_stretching = false;
    m_stretcherFlushed = false;
}

std::int64_t PlaybackQueue::renderStretched(float* out, std::int64_t frames)
{
    std::int64_t produced = 0;
    // Drain stretched output first, then feed a block, then flush once, and settle only when the
    // flushed output is used up.
    while (produced < frames) {
        const auto got = static_cast<std::int64_t>(
            m_stretcher->receiveSamples(out + produced, static_cast<unsigned>(frames - produced)));
        if (got > 0) {
            produced += got;
            creditStretched(got);
            continue;
        }
        if (m_tempo != 1.0) {
            float block[kStretchBlock];
            const std::int64_t n = takeInput(block, kStretchBlock);
            if (n > 0) {
                m_stretcher->putSamples(block, static_cast<unsigned>(n));
                m_framesInStretcher += static_cast<double>(n);
                m_stretching = true;
                m_stretcherFlushed = false;
                continue;
            }
        }
        // Nothing more to feed (the queue ran dry, or the tempo went back to 1): let out what the
        // stretcher still holds, then count everything fed to it as played.
        if (m_stretching && !m_stretcherFlushed) {
            m_stretcher->flush();
            m_stretcherFlushed = true;
            continue;
        }
        if (m_stretching)
            settleStretcher();
        break;
    }
    return produced;
}

std::int64_t PlaybackQueue::render(float* out, std::int64_t frames)
{
    std::lock_guard lock(m_mutex);
    std::int64_t produced = 0;
    // After a return to tempo 1 the stretcher drains and settles first; the same call then copies
    // the rest directly.
    if (m_tempo != 1.0 || m_stretching)
        produced = renderStretched(out, frames);
    if (m_tempo == 1.0 && !m_stretching) {
        const std::int64_t n = takeInput(out + produced, frames - produced);
        m_playedFrames += static_cast<double>(n);
        produced += n;
    }
    collectDue();
    return produced;
}

void PlaybackQueue::collectDue()
{
    // Marker ends rise in schedule order, so checking the front suffices.
    while (!m_markers.empty() && static_cast<double>(m_markers.front().end) <= m_playedFrames) {
        m_due.push_back(std::move(m_markers.front().completion));
        m_markers.pop_front();
    }
}

std::vector<PlaybackQueue::Completion> PlaybackQueue::takeDue()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_due, {});
}

std::vector<PlaybackQueue::Completion> PlaybackQueue::clear()
{
    std::lock_guard lock(m_mutex);
    // Completions already due come first, followed by the unplayed markers in schedule order.
    std::vector<Completion> all = std::exchange(m_due, {});
    for (Marker& marker : m_markers)
        all.push_back(std::move(marker.completion));
    m_markers.clear();
    m_audio.clear();
    m_scheduledFrames = 0;
    m_playedFrames = 0.0;
    m_framesInStretcher = 0.0;
    m_stretcher->clear();
    m_stretching = false;
    m_stretcherFlushed = false;
    m_inputRate = 0;
    return all;
}

void PlaybackQueue::setTempo(double tempo)
{
    // std::clamp would pass NaN through, so NaN leaves the tempo unchanged.
    if (std::isnan(tempo))
        return;
    std::lock_guard lock(m_mutex);
    m_tempo = std::clamp(tempo, kMinimumTempo, kMaximumTempo);
    // At exactly 1 the stretcher is bypassed, so its own tempo is left as it was.
    if (m_tempo != 1.0)
        m_stretcher->setTempo(m_tempo);
}

double PlaybackQueue::tempo() const
{
    std::lock_guard lock(m_mutex);
    return m_tempo;
}

double PlaybackQueue::playedSeconds() const
{
    std::lock_guard lock(m_mutex);
    return m_playedFrames / kSampleRate;
}

bool PlaybackQueue::hasAudio() const
{
    std::lock_guard lock(m_mutex);
    // True while the stretcher holds fed input, even when the queue is empty.
    return !m_audio.empty() || m_stretching;
}

} // namespace sayloft
