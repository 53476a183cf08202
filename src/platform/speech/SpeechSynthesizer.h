#pragma once

#include "UTF16Text.h"
#include "audio/AudioBuffer.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// One installed system voice. Equal when all fields are equal.
struct VoiceInfo
{
    std::string id; // the identifier settings store and speech requests name
    std::string name; // display name
    std::string language; // BCP-47 code, for example "en-US" or "en-GB-scotland"
    std::string quality; // "Premium", "Enhanced" or "Default"
    // The engine that speaks it, as users know it ("Festival"); empty: espeak-ng, in this program.
    std::string engine {};

    bool operator==(const VoiceInfo&) const = default;
};

// The voice among `voices` that speaks a language (a lower-case language subtag such as "fr"):
// the one named after it, as the engine names each language's main voice ("roa/fr"), else the
// first of that language; nullptr when none speaks it.
const VoiceInfo* mainVoiceOf(std::string_view language, const std::vector<VoiceInfo>& voices);

// What to render: the text as plain characters (never markup or phonemes), the voice (absent or
// unknown: the default voice) and the rate on the system scale from kMinimumRate to kMaximumRate.
struct SynthesisRequest
{
    std::u16string text;
    std::optional<std::string> voiceIdentifier;
    float rate = 0.5f;
};

// Where a word begins in the rendered audio: `frame` counts from the utterance's first frame, at
// the rate of the chunk that carries it; `range` is the word's place in the request's text in UTF-16
// units, inside the text and never splitting a surrogate pair.
struct WordMark
{
    std::int64_t frame = 0;
    Utf16Range range;

    bool operator==(const WordMark&) const = default;
};

// A piece of a rendering, in order: its audio (may be empty) and the words that begin in it. The
// rendering's last chunk has `isLast` set.
struct SynthesisChunk
{
    AudioBuffer audio;
    std::vector<WordMark> words;
    bool isLast = false;
};

// The system speech synthesizer: lists the installed voices and renders text to audio with word
// positions, silently; playing is up to the caller. Renderings run one after another, in the order
// asked, on the synthesizer's own thread. Created once by the application (the engine underneath is
// process-wide) and shared by the system speech engine and the pace calibrator; main thread.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT

public:
    // The rate scale's ends; the pace presets lie between (0.30 to 0.72, 0.5 is normal).
    static constexpr float kMinimumRate = 0.0f;
    static constexpr float kMaximumRate = 1.0f;

    using RenderId = std::uint64_t;
    using ChunkHandler = std::function<void(SynthesisChunk)>;

    explicit SpeechSynthesizer(QObject* parent = nullptr);
    ~SpeechSynthesizer() override;

    // False when the engine could not start (no voice data); renderings then end at once, silent.
    virtual bool isAvailable() const = 0;
    // Whether the first listing of the voices is done, so that voices() answers without waiting;
    // voicesChanged() follows the first listing. Never waits.
    virtual bool hasVoiceList() const { return true; }
    // The installed voices in the engine's own order. May wait briefly for the first listing.
    virtual std::vector<VoiceInfo> voices() const = 0;
    // The voice used when a request names none or one not installed: the best match for the user's
    // preferred languages. Empty when no voice is installed.
    virtual std::string defaultVoiceId() const = 0;
    // Loads the engine and the default voice ahead of the first request, so that it starts sooner.
    virtual void warmUp() = 0;
    // Queues a rendering. Its chunks reach `onChunk` in order on the main thread, each posted to the
    // event loop, never from inside this call, and only while `context` lives. Returns the id that
    // cancel() takes.
    virtual RenderId render(SynthesisRequest request, QObject* context, ChunkHandler onChunk) = 0;
    // Queues a rendering whose chunks reach `onChunk` in order on the synthesizer's own thread, each
    // the moment it is rendered, so that its audio can be handed on while the main thread is busy.
    // `onChunk` must be safe to run on that thread and return soon: the rendering waits for it.
    // Returns the id that cancel() takes.
    virtual RenderId renderOnWorker(SynthesisRequest request, ChunkHandler onChunk) = 0;
    // Abandons a rendering, queued or running: no chunk of it arrives after this call. For a
    // rendering on the worker, a chunk being handed over when it is called is waited for.
    virtual void cancel(RenderId id) = 0;

signals:
    // The installed voices changed, or the first listing arrived; voices() already lists the new set.
    void voicesChanged();
};

} // namespace sayloft
