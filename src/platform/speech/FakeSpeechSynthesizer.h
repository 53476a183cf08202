#pragma once

#include "speech/SpeechSynthesizer.h"

#include <QPointer>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class ManualClock;

// A speech synthesizer for tests that renders on a ManualClock. Each rendering follows a plan of
// steps (a chunk, and the clock time it takes to render); renderings run one after another as on the
// real worker, and chunks reach their handlers only when the test lets time pass (advance) or asks
// for what is due (deliverDue), never from inside render(). It records every request with the voice
// it resolved to, and resolves voices as the real one does: an installed voice as asked, anything
// else to the default voice. A rendering on the worker is handed its chunks the same way, on the
// thread that lets time pass. Main thread.
class FakeSpeechSynthesizer final : public SpeechSynthesizer
{
    Q_OBJECT

public:
    struct Step
    {
        double seconds = 0.0; // render time before the chunk is ready
        SynthesisChunk chunk;
    };
    using Plan = std::vector<Step>;

    struct Request
    {
        RenderId id = 0;
        SynthesisRequest request;
        std::string voice; // the voice it was rendered with
        bool cancelled = false;
    };

    // The standard rendering: this much audio per word, at this rate.
    static constexpr double kWordSeconds = 0.1;
    static constexpr int kSampleRate = 24000;
    static constexpr float kAmplitude = 0.25f;

    explicit FakeSpeechSynthesizer(ManualClock& clock, QObject* parent = nullptr);
    ~FakeSpeechSynthesizer() override;

    bool isAvailable() const override { return true; }
    bool hasVoiceList() const override { return m_listed; }
    std::vector<VoiceInfo> voices() const override { return m_voices; }
    std::string defaultVoiceId() const override { return m_defaultVoiceId; }
    void warmUp() override { ++m_warmUps; }
    RenderId render(SynthesisRequest request, QObject* context, ChunkHandler onChunk) override;
    RenderId renderOnWorker(SynthesisRequest request, ChunkHandler onChunk) override;
    void cancel(RenderId id) override;

    // Scripting.
    void setVoices(std::vector<VoiceInfo> voices, std::string defaultVoiceId);
    // The voices changed, or (after holdVoiceList()) the first listing arrived.
    void announceVoicesChanged()
    {
        m_listed = true;
        emit voicesChanged();
    }
    // As a synthesizer that has not listed its voices yet: hasVoiceList() answers false until the
    // next announceVoicesChanged(); voices() still answers, as a real one does after a wait.
    void holdVoiceList() { m_listed = false; }
    // The plan of the next rendering not yet asked for; plans queue up. Without one a rendering
    // follows standardPlan() of its text.
    void queuePlan(Plan plan);
    // One chunk per whitespace-separated word: kWordSeconds of a constant kAmplitude with the word's
    // mark on its first frame; then an empty last chunk. Each chunk takes `renderSeconds`.
    static Plan standardPlan(std::u16string_view text, double renderSeconds = 0.0);
    // The render time per chunk of the standard plans made from now on.
    void setRenderSeconds(double seconds) { m_renderSeconds = seconds; }

    // Moves the clock by `seconds`, delivering each chunk when its time comes.
    void advance(double seconds);
    // Delivers the chunks whose time has come; returns how many.
    std::size_t deliverDue();

    // Records.
    const std::vector<Request>& requests() const { return m_requests; }
    int warmUps() const { return m_warmUps; }
    // Whether no rendering is waiting or running.
    bool isIdle() const { return m_queue.empty(); }

private:
    struct Rendering
    {
        RenderId id = 0;
        Plan plan;
        std::size_t next = 0;
        double readyAt = 0.0; // when its next chunk is ready; set once it is at the head
        bool started = false;
        QPointer<QObject> context;
        bool onWorker = false; // no context to outlive
        ChunkHandler handler;
    };

    // When the head's next chunk is ready; nothing when no rendering waits.
    std::optional<double> nextDue();
    void deliverHead();
    void startHead(double at);
    RenderId queue(SynthesisRequest request, Rendering rendering);

    ManualClock& m_clock;
    std::vector<VoiceInfo> m_voices;
    std::string m_defaultVoiceId;
    std::deque<Plan> m_plans;
    std::deque<Rendering> m_queue;
    std::vector<Request> m_requests;
    RenderId m_lastId = 0;
    double m_renderSeconds = 0.0;
    double m_freeAt = 0.0; // when the worker finished its last rendering
    int m_warmUps = 0;
    bool m_listed = true;
};

} // namespace sayloft
