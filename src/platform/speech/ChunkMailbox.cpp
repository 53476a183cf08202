/*
 * Queues chunks under a mutex and merges each new chunk into the last waiting one when their
 * sample rates agree and that one is not final; take() returns the whole queue and leaves it
 * empty.
 */
#include "speech/ChunkMailbox.h"

#include <utility>

namespace sayloft {

bool ChunkMailbox::put(SynthesisChunk chunk)
{
    std::lock_guard lock(m_mutex);
    const bool wasEmpty = m_waiting.empty();
    if (!wasEmpty) {
        SynthesisChunk& last = m_waiting.back();
        // A chunk without samples has no rate of its own, so it never forces a new entry.
        const bool sameRate = last.audio.samples.empty() || chunk.audio.samples.empty()
            || last.audio.sampleRate == chunk.audio.sampleRate;
        if (sameRate && !last.isLast) {
            if (last.audio.samples.empty())
                last.audio.sampleRate = chunk.audio.sampleRate;
            last.audio.samples.insert(last.audio.samples.end(), chunk.audio.samples.begin(), chunk.audio.samples.end());
            last.words.insert(last.words.end(), chunk.words.begin(), chunk.words.end());
            last.isLast = chunk.isLast;
            return false;
        }
    }
    m_waiting.push_back(std::move(chunk));
    return wasEmpty;
}

std::vector<SynthesisChunk> ChunkMailbox::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, {});
}

} // namespace sayloft
