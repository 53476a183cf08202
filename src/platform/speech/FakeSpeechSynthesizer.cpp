/*
 * Simulates a render worker that works on one rendering at a time against a ManualClock. queue()
 * gives each request a plan (the next queued one, else standardPlan) and appends a Rendering; only
 * the head is started, its readyAt set from when the worker is free plus its first step's seconds.
 * advance() and deliverDue() repeatedly hand over the head's due chunk through deliverHead(),
 * which times the next step or pops the head and starts the next rendering when the previous
 * finished. cancel() drops a rendering and, for the head, restarts the worker at the current time.
 */
#include "speech/FakeSpeechSynthesizer.h"

#include "Clock.h"
#include "UnicodeText.h"

#include <algorithm>

namespace sayloft {

FakeSpeechSynthesizer::FakeSpeechSynthesizer(ManualClock& clock, QObject* parent)
    : SpeechSynthesizer(parent)
    , m_clock(clock)
    , m_freeAt(clock.now())
{
}

FakeSpeechSynthesizer::~FakeSpeechSynthesizer() = default;

void FakeSpeechSynthesizer::setVoices(std::vector<VoiceInfo> voices, std::string defaultVoiceId)
{
    m_voices = std::move(voices);
    m_defaultVoiceId = std::move(defaultVoiceId);
}

void FakeSpeechSynthesizer::queuePlan(Plan plan)
{
    m_plans.push_back(std::move(plan));
}

FakeSpeechSynthesizer::Plan FakeSpeechSynthesizer::standardPlan(std::u16string_view text, double renderSeconds)
{
    Plan plan;
    // 0.1 s at 24000 Hz gives 2400 frames per word chunk.
    const auto wordFrames = static_cast<std::int64_t>(kWordSeconds * kSampleRate);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t units = 0;
        // `units` receives the code point's length in UTF-16 units, so a surrogate pair is stepped
        // over whole.
        if (Unicode::isWhitespace(Unicode::codePointAt(text, i, &units))) {
            i += units;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !Unicode::isWhitespace(Unicode::codePointAt(text, i, &units)))
            i += units;
        Step step;
        step.seconds = renderSeconds;
        step.chunk.audio = { std::vector<float>(static_cast<std::size_t>(wordFrames), kAmplitude), kSampleRate };
        // Every earlier chunk holds exactly wordFrames, so word n's mark sits at frame n × 2400,
        // counted from the utterance's start: the third word (plan.size() == 2) gets frame 4800.
        const auto frame = static_cast<std::int64_t>(plan.size()) * wordFrames;
        step.chunk.words.push_back(
            { frame, { static_cast<std::int64_t>(start), static_cast<std::int64_t>(i - start) } });
        plan.push_back(std::move(step));
    }
    // The last chunk has no audio and no words; an empty or all-whitespace text gives a plan of
    // this step alone.
    Step last;
    last.seconds = renderSeconds;
    last.chunk.audio.sampleRate = kSampleRate;
    last.chunk.isLast = true;
    plan.push_back(std::move(last));
    return plan;
}

SpeechSynthesizer::RenderId FakeSpeechSynthesizer::render(
    SynthesisRequest request, QObject* context, ChunkHandler onChunk)
{
    Rendering rendering;
    rendering.context = context;
    rendering.handler = std::move(onChunk);
    return queue(std::move(request), std::move(rendering));
}

SpeechSynthesizer::RenderId FakeSpeechSynthesizer::renderOnWorker(SynthesisRequest request, ChunkHandler onChunk)
{
    Rendering rendering;
    rendering.onWorker = true;
    rendering.handler = std::move(onChunk);
    return queue(std::move(request), std::move(rendering));
}

SpeechSynthesizer::RenderId FakeSpeechSynthesizer::queue(SynthesisRequest request, Rendering rendering)
{
    const RenderId id = ++m_lastId;
    // The voice is recorded as asked only when it is among m_voices; an absent or unknown one
    // records the default id.
    const bool installed = request.voiceIdentifier
        && std::any_of(m_voices.begin(), m_voices.end(),
            [&](const VoiceInfo& voice) { return voice.id == *request.voiceIdentifier; });
    rendering.id = id;
    if (!m_plans.empty()) {
        rendering.plan = std::move(m_plans.front());
        m_plans.pop_front();
    } else {
        rendering.plan = standardPlan(request.text, m_renderSeconds);
    }
    m_requests.push_back({ id, request, installed ? *request.voiceIdentifier : m_defaultVoiceId, false });
    m_queue.push_back(std::move(rendering));
    // Only a rendering that finds the queue empty starts now; the others wait until the one ahead
    // finishes. It starts no earlier than the present clock time nor than when the worker became
    // free.
    if (m_queue.size() == 1)
        startHead(std::max(m_freeAt, m_clock.now()));
    return id;
}

void FakeSpeechSynthesizer::cancel(RenderId id)
{
    // Every record with this id is marked, even when its rendering already finished and left the
    // queue.
    for (Request& request : m_requests) {
        if (request.id == id)
            request.cancelled = true;
    }
    const auto found = std::find_if(m_queue.begin(), m_queue.end(), [&](const Rendering& r) { return r.id == id; });
    if (found == m_queue.end())
        return;
    const bool wasHead = found == m_queue.begin();
    m_queue.erase(found);
    // Only the head is running, so removing a waiting rendering leaves all timing alone;
    // cancelling the head frees the worker at the current time and the next rendering starts from
    // there.
    if (wasHead) {
        m_freeAt = m_clock.now();
        if (!m_queue.empty())
            startHead(m_freeAt);
    }
}

void FakeSpeechSynthesizer::startHead(double at)
{
    Rendering& head = m_queue.front();
    head.started = true;
    // With an empty plan the rendering is due at once; deliverHead then hands over nothing and
    // pops it.
    head.readyAt = at + (head.plan.empty() ? 0.0 : head.plan.front().seconds);
}

std::optional<double> FakeSpeechSynthesizer::nextDue()
{
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.front().readyAt;
}

// Hands over the head's next chunk; a rendering whose plan is used up leaves the worker free for the
// next one, whether or not its plan had a last chunk.
void FakeSpeechSynthesizer::deliverHead()
{
    Rendering& head = m_queue.front();
    // Later steps are timed from when this chunk was due, not from the clock, so a late delivery
    // keeps the schedule: 0.2 s steps started at 1.0 fall due at 1.2 and 1.4 even if the first is
    // delivered at 1.3.
    const double at = head.readyAt;
    std::optional<SynthesisChunk> chunk;
    if (head.next < head.plan.size())
        chunk = head.plan[head.next++].chunk;
    // A destroyed context leaves the QPointer null; that rendering still uses up its steps and
    // time, but its chunks are dropped.
    const bool reachable = head.onWorker || head.context;
    // Copied because popping the head below destroys the handler stored in it.
    ChunkHandler handler = head.handler;
    if (head.next < head.plan.size()) {
        head.readyAt = at + head.plan[head.next].seconds;
    } else {
        m_queue.pop_front();
        m_freeAt = at;
        if (!m_queue.empty())
            startHead(at);
    }
    // Last, since the handler may ask for more renderings or cancel this one.
    if (chunk && reachable)
        handler(std::move(*chunk));
}

std::size_t FakeSpeechSynthesizer::deliverDue()
{
    std::size_t delivered = 0;
    // Loops because handing over one chunk may leave the next one due at the same time, as with
    // zero render seconds.
    while (const auto due = nextDue()) {
        if (*due > m_clock.now())
            break;
        deliverHead();
        ++delivered;
    }
    return delivered;
}

void FakeSpeechSynthesizer::advance(double seconds)
{
    const double target = m_clock.now() + seconds;
    while (const auto due = nextDue()) {
        if (*due > target)
            break;
        // The clock moves to each chunk's due time before delivery, so handlers see now() at the
        // moment the chunk was ready; max keeps the clock from going back for a due time already
        // past.
        m_clock.set(std::max(m_clock.now(), *due));
        deliverHead();
    }
    // The clock always ends at the target, whether or not a chunk was due.
    m_clock.set(target);
}

} // namespace sayloft
