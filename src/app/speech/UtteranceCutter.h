#pragma once

#include "UTF16Text.h"
#include "audio/AudioOutput.h"
#include "speech/SpeechSynthesizer.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace sayloft {

// Hands one utterance's rendered chunks to the audio output as they come, cut after the first frame
// of each word that begins in them, with a marker at each cut: a word is reported once its first
// frame has been played, the utterance's start once its very first frame has, its end once all of it
// has. Runs on whichever thread the chunks arrive on (the synthesizer's own, so that the first audio
// does not wait for the main thread), one chunk at a time; the markers run where the output runs its
// completions. Owned by the engine that speaks the utterance, shared with its rendering.
class UtteranceCutter
{
public:
    enum class MarkKind { Start, Word, End };
    // Makes the completion that reports a mark once the audio before it has played; `range` is the
    // word's, in UTF-16 units (empty for the start and the end).
    using Marker = std::function<AudioOutput::Completion(MarkKind kind, Utf16Range range)>;

    // `output` must outlive every add().
    UtteranceCutter(AudioOutput& output, Marker marker);

    // Schedules the chunk's audio and the marks of the words that begin in it; the last chunk also
    // schedules the marks not yet given (words placed past the audio, the start of a silent
    // utterance) and the end.
    void add(SynthesisChunk chunk);

private:
    void scheduleAudio(const AudioBuffer& chunk, std::int64_t from, std::int64_t to);
    void scheduleMark(MarkKind kind, Utf16Range range = {});

    AudioOutput& m_output;
    Marker m_marker;
    std::int64_t m_framesReceived = 0; // audio received so far, at the synthesizer's rate
    std::deque<WordMark> m_laterWords; // words that begin in audio not received yet
    bool m_startMarked = false;
};

} // namespace sayloft
