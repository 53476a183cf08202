/*
 * Queues each utterance under a serial and has the synthesizer render it on its worker through an
 * UtteranceCutter. The cutter's marks become delegate calls as the output reaches them. Each mark
 * carries the epoch of its creation and its utterance's serial, so a stop (which bumps the epoch)
 * or an erased utterance silences late marks. Pausing waits for the next mark to arrive, which
 * pauses the output and parks later marks until resume() replays them. The same class lists and
 * sorts voices from the synthesizer and any other engines.
 */
#include "speech/SystemSpeechEngine.h"

#include "audio/AudioOutput.h"

#include <QPointer>

#include <algorithm>

namespace sayloft {

SystemSpeechEngine::SystemSpeechEngine(
    SpeechSynthesizer& synth, AudioOutput& output, PreferredLanguages preferredLanguages, QObject* parent)
    : QObject(parent)
    , m_synth(synth)
    , m_output(output)
    , m_preferredLanguages(std::move(preferredLanguages))
{
    connect(&m_synth, &SpeechSynthesizer::voicesChanged, this, &SystemSpeechEngine::voicesChanged);
    // A QPointer, so a failure reported after the engine is gone does nothing.
    m_output.setOnFailure([self = QPointer<SystemSpeechEngine>(this)] {
        if (self)
            self->outputBroke();
    });
    m_synth.warmUp();
    m_output.start();
}

SystemSpeechEngine::~SystemSpeechEngine()
{
    // Cleared first: the QPointer stays valid until QObject's own destructor, so a failure during
    // teardown would otherwise reach a half-destroyed engine.
    m_output.setOnFailure({});
    for (const Utterance& utterance : m_utterances)
        m_synth.cancel(utterance.render);
}

void SystemSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier, float rate)
{
    Utterance utterance;
    utterance.serial = ++m_lastSerial;
    utterance.id = id;
    // Read before the move; serials start at 1 and only grow, so a mark still finds its utterance
    // by serial after earlier ones are erased.
    const std::uint64_t serial = utterance.serial;
    m_utterances.push_back(std::move(utterance));
    LanguageVoiceChooser::Choice choice
        = m_chooser.choose(text, voiceIdentifier, m_synth.voices(), m_synth.defaultVoiceId(), m_otherLanguages);
    // The chosen text is as long as the given one, so word ranges need no mapping back.
    SynthesisRequest request { std::move(choice.text), std::move(choice.voice),
        std::clamp(rate, SpeechSynthesizer::kMinimumRate, SpeechSynthesizer::kMaximumRate) };
    // Stored on the element just pushed; the cutter is made now and captures the current epoch.
    m_utterances.back().render = m_synth.renderOnWorker(
        std::move(request), [cutter = cutterFor(serial)](SynthesisChunk chunk) { cutter->add(std::move(chunk)); });
    // The player plays before the audio comes, which then sounds as soon as the worker hands it over.
    ensurePlaying();
}

std::shared_ptr<UtteranceCutter> SystemSpeechEngine::cutterFor(std::uint64_t serial)
{
    // A stop changes the epoch: marks of an utterance spoken before it find nothing to report.
    const std::uint64_t epoch = m_epoch;
    QPointer<SystemSpeechEngine> self(this);
    // Each mark becomes an output completion that calls onMark only if the engine still exists.
    return std::make_shared<UtteranceCutter>(m_output, [self, epoch, serial](MarkKind kind, Utf16Range range) {
        const Mark mark { epoch, serial, kind, range };
        return AudioOutput::Completion([self, mark] {
            if (self)
                self->onMark(mark);
        });
    });
}

void SystemSpeechEngine::beginParagraph(const std::u16string& text)
{
    m_chooser.beginParagraph(text);
}

SystemSpeechEngine::Utterance* SystemSpeechEngine::find(std::uint64_t serial)
{
    const auto found = std::find_if(
        m_utterances.begin(), m_utterances.end(), [&](const Utterance& u) { return u.serial == serial; });
    return found == m_utterances.end() ? nullptr : &*found;
}

void SystemSpeechEngine::onMark(const Mark& mark)
{
    // A mark from before the latest stop or output failure is discarded.
    if (mark.epoch != m_epoch)
        return;
    Utterance* utterance = find(mark.serial);
    if (!utterance)
        return;
    // A pending pause takes hold at the first mark to arrive, whether start, word or end, and this
    // mark is held too.
    if (m_pausePending) {
        m_pausePending = false;
        m_paused = true;
        m_playing = false;
        m_output.pause();
    }
    if (m_paused) {
        // Marks already played when the pause took hold wait for resume(), as their speech does.
        m_heldMarks.push_back(mark);
        return;
    }
    const std::string id = utterance->id;
    if (mark.kind == MarkKind::End) {
        // Erased before the delegate hears of it, so a pause() or speak() from inside
        // speechDidFinish sees the queue as it now is.
        m_utterances.erase(std::find_if(
            m_utterances.begin(), m_utterances.end(), [&](const Utterance& u) { return u.serial == mark.serial; }));
    }
    if (!m_delegate)
        return;
    // Last: the delegate may speak, pause or stop from inside its callback.
    switch (mark.kind) {
    case MarkKind::Start:
        m_delegate->speechDidStart(id);
        break;
    case MarkKind::Word:
        m_delegate->speechWillSpeak(id, mark.range);
        break;
    case MarkKind::End:
        m_delegate->speechDidFinish(id);
        break;
    }
}

void SystemSpeechEngine::ensurePlaying()
{
    if (m_paused || m_playing)
        return;
    if (!m_output.isRunning())
        m_output.start();
    m_output.play();
    m_playing = true;
}

void SystemSpeechEngine::pause()
{
    // Like the platform synthesizer, nothing to pause while nothing is being spoken.
    if (m_paused || m_pausePending || m_utterances.empty())
        return;
    m_pausePending = true;
}

void SystemSpeechEngine::resume()
{
    // A pause that has not yet taken hold is simply withdrawn.
    if (m_pausePending) {
        m_pausePending = false;
        return;
    }
    if (!m_paused)
        return;
    m_paused = false;
    // Taken out first: onMark may re-enter through the delegate, and a new pause then fills a
    // fresh list instead of the one being walked.
    const std::vector<Mark> held = std::exchange(m_heldMarks, {});
    for (const Mark& mark : held)
        onMark(mark);
    if (!m_utterances.empty())
        ensurePlaying();
}

void SystemSpeechEngine::stopImmediately()
{
    dropAll();
}

void SystemSpeechEngine::outputBroke()
{
    // The output stopped: the next utterance must start it again.
    m_playing = false;
    // A failure with nothing queued or held is silent; only the play flag is reset.
    if (m_utterances.empty() && m_heldMarks.empty())
        return;
    dropAll();
    emit outputFailed();
}

void SystemSpeechEngine::dropAll()
{
    ++m_epoch;
    m_chooser.reset();
    for (const Utterance& utterance : m_utterances)
        m_synth.cancel(utterance.render);
    m_utterances.clear();
    m_heldMarks.clear();
    m_pausePending = false;
    m_paused = false;
    m_playing = false;
    m_output.stopPlayer();
}

std::vector<std::string> SystemSpeechEngine::preferredLanguages() const
{
    return m_preferredLanguages ? m_preferredLanguages() : std::vector<std::string> {};
}

bool SystemSpeechEngine::hasVoiceList() const
{
    return m_synth.hasVoiceList();
}

std::vector<SystemSpeechEngine::VoiceInfo> SystemSpeechEngine::availableVoices() const
{
    std::vector<VoiceInfo> voices = sortedVoices(m_synth.voices(), preferredLanguages());
    if (m_otherEngines) {
        std::vector<VoiceInfo> others = m_otherEngines();
        voices.insert(voices.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    }
    return voices;
}

std::vector<SystemSpeechEngine::VoiceInfo> SystemSpeechEngine::sortedVoices(
    std::vector<VoiceInfo> voices, const std::vector<std::string>& preferred)
{
    // Example: preferred {"de-AT"} gives prefix "de", so every "de…" voice sorts before the
    // others; an empty list uses "en".
    const std::string prefix = preferred.empty() ? std::string("en") : preferred.front().substr(0, 2);
    std::stable_sort(voices.begin(), voices.end(), [&](const VoiceInfo& a, const VoiceInfo& b) {
        const bool aPreferred = a.language.starts_with(prefix);
        const bool bPreferred = b.language.starts_with(prefix);
        if (aPreferred != bPreferred)
            return aPreferred;
        if (a.language != b.language)
            return a.language < b.language;
        return a.name < b.name;
    });
    return voices;
}

} // namespace sayloft
