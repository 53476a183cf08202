#pragma once

#include "speech/PreferredLanguages.h"
#include "speech/SpeechSynthesizer.h"

#include <map>
#include <memory>
#include <string>

class QFileSystemWatcher;

namespace sayloft {

// The system speech synthesizer on espeak-ng. espeak-ng keeps process-wide state and is not
// re-entrant, so one worker thread owns it from start to end: every listing and rendering runs there,
// one at a time, and a rendering streams its chunks (about 50 ms of audio each, int16 at 22050 Hz
// converted to float) with its word positions: the first as soon as it is rendered, and those
// rendered while the main thread has not yet taken the one before joined into one; or, asked for,
// each on the worker as it is rendered. Text reaches
// espeak-ng only as plain UTF-8 characters, never as SSML or phoneme input, so page text holding
// "<audio …>" or "[[…]]" is read as written.
// Voice identifiers that espeak-ng would read as file names are only ever taken from its own list.
// espeak-ng is started by the first synthesizer and runs until the process exits, since it cannot be
// started twice; it loads and lists its voices on the worker from the synthesizer's construction,
// and only a caller that needs the voices waits for them. At most one synthesizer at a time;
// created by the application on the main thread.
class EspeakSynthesizer final : public SpeechSynthesizer
{
    Q_OBJECT

public:
    // `preferredLanguages` picks the default voice; `dataPath` is the folder that holds espeak-ng's
    // data ("voices", "lang", dictionaries), or empty for the one espeak-ng was built with.
    explicit EspeakSynthesizer(
        PreferredLanguages preferredLanguages, std::string dataPath = {}, QObject* parent = nullptr);
    // Abandons every rendering and waits for the running one to stop.
    ~EspeakSynthesizer() override;

    bool isAvailable() const override;
    bool hasVoiceList() const override;
    std::vector<VoiceInfo> voices() const override;
    std::string defaultVoiceId() const override;
    void warmUp() override;
    RenderId render(SynthesisRequest request, QObject* context, ChunkHandler onChunk) override;
    RenderId renderOnWorker(SynthesisRequest request, ChunkHandler onChunk) override;
    void cancel(RenderId id) override;

    // espeak-ng's speed in words per minute for a rate on the system scale: piecewise linear through
    // 0.0 → 80, 0.30 → 149, 0.50 → 175, 0.55 → 201, 0.60 → 228, 0.65 → 262, 0.72 → 306, 1.0 → 450,
    // which puts each pace preset at 175 words a minute times its online speed factor. Rates outside
    // the scale are clamped; a rate that is not a number counts as normal (0.5).
    static int wordsPerMinute(float rate);
    // The voice among `voices` that best fits `preferred`: the first preferred language matched by a
    // voice's whole language, else by its language subtag (the voice named after that subtag first);
    // English when nothing matches. Empty when `voices` is.
    static std::string pickDefaultVoice(
        const std::vector<VoiceInfo>& voices, const std::vector<std::string>& preferred);

private:
    class Worker;
    struct Delivery;

    // Gives the rendering its voice and rate and hands it to the worker.
    RenderId queue(SynthesisRequest request, std::shared_ptr<Delivery> delivery);
    // The rendering has ended: it is no longer one that cancel() must reach.
    void forget(const std::shared_ptr<Delivery>& delivery);
    // Hands over everything the rendering's worker has put in its mailbox since the last delivery.
    void deliverWaiting(const std::shared_ptr<Delivery>& delivery);
    void deliver(const std::shared_ptr<Delivery>& delivery, SynthesisChunk chunk);
    void watchVoiceFolders();
    void onVoiceFoldersChanged();
    void announceVoicesChanged();

    PreferredLanguages m_preferredLanguages;
    std::map<RenderId, std::shared_ptr<Delivery>> m_deliveries; // renderings not yet ended or cancelled
    RenderId m_lastId = 0;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<Worker> m_worker; // last: stopped first, while everything it reaches still exists
};

} // namespace sayloft
