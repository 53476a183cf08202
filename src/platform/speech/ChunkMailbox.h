#pragma once

#include "speech/SpeechSynthesizer.h"

#include <mutex>
#include <vector>

namespace sayloft {

// Carries one rendering's chunks from the synthesizer's thread to the main thread. The first chunk
// put into an empty mailbox asks for a delivery at once; chunks put while that delivery is still on
// its way join the chunk waiting, so a main thread kept busy for a while takes everything rendered
// meanwhile in one go instead of one event per few milliseconds of audio. Joined chunks keep every
// sample and word in order (word frames count from the rendering's start, so they need no change).
// Thread-safe.
class ChunkMailbox
{
public:
    // Adds a chunk; true when the mailbox was empty, so that the caller should post a delivery.
    bool put(SynthesisChunk chunk);
    // Everything put since the last take, joined: one chunk per run of audio at one rate, in order.
    // Empty when nothing waits.
    std::vector<SynthesisChunk> take();

private:
    std::mutex m_mutex;
    std::vector<SynthesisChunk> m_waiting;
};

} // namespace sayloft
