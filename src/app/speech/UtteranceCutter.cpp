/*
 * Splits each rendered chunk into audio pieces scheduled on the output, with an empty buffer
 * carrying a mark's completion between them, so each mark fires as playback reaches it. Frame
 * positions count across all chunks of the utterance. Word marks not yet reached wait, sorted by
 * frame, in m_laterWords.
 */
#include "speech/UtteranceCutter.h"

#include <algorithm>

namespace sayloft {

UtteranceCutter::UtteranceCutter(AudioOutput& output, Marker marker)
    : m_output(output)
    , m_marker(std::move(marker))
{
}

void UtteranceCutter::add(SynthesisChunk chunk)
{
    auto& words = m_laterWords;
    words.insert(words.end(), chunk.words.begin(), chunk.words.end());
    // Stable, so words at the same frame keep their arrival order.
    std::stable_sort(
        words.begin(), words.end(), [](const WordMark& a, const WordMark& b) { return a.frame < b.frame; });

    const std::int64_t begin = m_framesReceived;
    const std::int64_t end = begin + static_cast<std::int64_t>(chunk.audio.samples.size());
    std::int64_t cursor = begin;
    const auto cutAt = [&](std::int64_t at) {
        if (at > cursor) {
            scheduleAudio(chunk.audio, cursor - begin, at - begin);
            cursor = at;
        }
    };
    if (!m_startMarked && end > begin) {
        cutAt(begin + 1);
        scheduleMark(MarkKind::Start);
        m_startMarked = true;
    }
    while (!words.empty() && words.front().frame < end) {
        // A word placed in audio already scheduled is reported at the next cut instead.
        cutAt(std::max(words.front().frame + 1, cursor));
        scheduleMark(MarkKind::Word, words.front().range);
        words.pop_front();
    }
    cutAt(end);
    m_framesReceived = end;
    if (chunk.isLast) {
        if (!m_startMarked) {
            scheduleMark(MarkKind::Start);
            m_startMarked = true;
        }
        // Words placed past the end of all audio are still reported, before the end mark.
        for (const WordMark& word : words)
            scheduleMark(MarkKind::Word, word.range);
        words.clear();
        scheduleMark(MarkKind::End);
    }
}

void UtteranceCutter::scheduleAudio(const AudioBuffer& chunk, std::int64_t from, std::int64_t to)
{
    AudioBuffer piece;
    piece.sampleRate = chunk.sampleRate;
    piece.samples.assign(chunk.samples.begin() + from, chunk.samples.begin() + to);
    m_output.schedule(std::move(piece), {});
}

void UtteranceCutter::scheduleMark(MarkKind kind, Utf16Range range)
{
    m_output.schedule(AudioBuffer {}, m_marker(kind, range));
}

} // namespace sayloft
