#pragma once

#include "UTF16Text.h"

#include <optional>
#include <string>

namespace sayloft {

// Told by a speech engine how each utterance advances. Every call names the utterance by the UUID
// given to speak() and arrives on the main thread. An engine may call back from inside the engine
// call that caused it (the system voice engine never does, it defers); implementations cope with both.
class SpeechSynthesizerDelegate
{
public:
    SpeechSynthesizerDelegate() = default;
    virtual ~SpeechSynthesizerDelegate();
    SpeechSynthesizerDelegate(const SpeechSynthesizerDelegate&) = delete;
    SpeechSynthesizerDelegate& operator=(const SpeechSynthesizerDelegate&) = delete;
    SpeechSynthesizerDelegate(SpeechSynthesizerDelegate&&) = delete;
    SpeechSynthesizerDelegate& operator=(SpeechSynthesizerDelegate&&) = delete;

    // The utterance began to sound.
    virtual void speechDidStart(const std::string& id) = 0;
    // The utterance was spoken to its end.
    virtual void speechDidFinish(const std::string& id) = 0;
    // The utterance was dropped without being finished.
    virtual void speechDidCancel(const std::string& id) = 0;
    // The range (UTF-16 units of the text given to speak()) about to be spoken. Only the location
    // carries meaning; it approximates how far speech has come and should stay inside the text.
    virtual void speechWillSpeak(const std::string& id, Utf16Range utf16Range) = 0;
};

// A speech engine: speaks utterances in the order given and reports through its delegate.
// Lives on the main thread; every call returns at once (speech happens later) and delivers its
// delegate calls on the main thread. The session that uses an engine is its delegate.
class SpeechSynthesizing
{
public:
    SpeechSynthesizing() = default;
    virtual ~SpeechSynthesizing();
    SpeechSynthesizing(const SpeechSynthesizing&) = delete;
    SpeechSynthesizing& operator=(const SpeechSynthesizing&) = delete;
    SpeechSynthesizing(SpeechSynthesizing&&) = delete;
    SpeechSynthesizing& operator=(SpeechSynthesizing&&) = delete;

    // Weak: the engine never owns its delegate. Whoever installs a delegate clears it (sets
    // nullptr) before that delegate goes away. Absent (nullptr) means callbacks are dropped.
    virtual SpeechSynthesizerDelegate* delegate() const = 0;
    virtual void setDelegate(SpeechSynthesizerDelegate* delegate) = 0;

    // Queues one utterance behind those already given. `id` is a UUID used in every callback about
    // it; `text` is already prepared for speech; `voiceIdentifier` absent means the engine's default
    // voice; `rate` is on the system synthesizer's scale (0.5 normal, pace presets 0.30 to 0.72).
    // Every utterance ends with exactly one finish or cancel unless stopImmediately() drops it.
    virtual void speak(const std::string& id, const std::u16string& text,
        const std::optional<std::string>& voiceIdentifier, float rate)
        = 0;
    // The utterances queued after this call, up to the next call or stopImmediately(), are the
    // sentences of one paragraph whose whole text, as found (not prepared for speech), is `text`:
    // an engine that picks its voice by the language of the text picks it once for the paragraph
    // from it, so the voice changes between paragraphs and not between sentences. Empty: no
    // paragraph is known, and each utterance stands alone. Engines that speak every text with the
    // voice asked for ignore it.
    virtual void beginParagraph(const std::u16string& text);
    // Falls silent without losing the current or queued utterances.
    virtual void pause() = 0;
    // Continues from where pause() left off.
    virtual void resume() = 0;
    // Falls silent at once and forgets every current and queued utterance; callbacks about them may
    // still arrive later or not at all. Also ends a pause: later utterances sound without resume().
    virtual void stopImmediately() = 0;
};

} // namespace sayloft
