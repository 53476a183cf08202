/*
 * Speaks through Speech Dispatcher with a queue of utterances. speak() picks a voice and rate and
 * queues the utterance; it is sent as soon as the service runs and the engine is not paused.
 * Service events, matched by message id, move each utterance through begin, marks and end, and
 * tell the delegate. Every step ends with arm(), which schedules one bounded wait for the head
 * utterance. m_progress is bumped by every event, pause and clear, and each scheduled callback
 * compares it against the value it captured, so older waits do nothing. Every failure path goes
 * through fail(), which hands each queued utterance's unheard text back.
 */
#include "speech/DispatcherSpeechEngine.h"

#include "Clock.h"
#include "common/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace sayloft {

namespace {

// Identifiers are this prefix, then the module, a colon and the voice name; for example
// "speechd:festival:kal" parses to ("festival", "kal").
constexpr std::string_view kPrefix = "speechd:";

// engineName scans this table in order; a module that is not listed keeps its own name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kEngineNames = { {
    // The service's own espeak-ng, told apart from the one built into the program.
    { "espeak-ng", "espeak-ng (Speech Dispatcher)" },
    { "espeak-ng-mbrola", "MBROLA" },
    { "espeak", "eSpeak" },
    { "festival", "Festival" },
    { "rhvoice", "RHVoice" },
    { "piper", "Piper" },
    { "flite", "Flite" },
    { "pico", "Pico" },
    { "voxin", "Voxin" },
    { "ibmtts", "IBM TTS" },
    { "mary-generic", "MaryTTS" },
    { "dtk-generic", "DECtalk" },
    { "mimic3-generic", "Mimic 3" },
    { "openjtalk", "Open JTalk" },
} };

// Starting means the start wait ran out; every other state is reported as not running.
QString reasonFor(SpeechServiceState state)
{
    return state == SpeechServiceState::Starting ? QStringLiteral("Speech Dispatcher did not start in time")
                                                 : QStringLiteral("Speech Dispatcher is not running");
}

} // namespace

DispatcherSpeechEngine::DispatcherSpeechEngine(
    SpeechService& service, Scheduler& scheduler, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
    connect(&m_service, &SpeechService::eventArrived, this, &DispatcherSpeechEngine::onEvent);
    connect(&m_service, &SpeechService::stateChanged, this, &DispatcherSpeechEngine::onStateChanged);
    // Voice list changes are passed straight on, with no state of their own here.
    connect(&m_service, &SpeechService::voicesChanged, this, &DispatcherSpeechEngine::voicesChanged);
}

DispatcherSpeechEngine::~DispatcherSpeechEngine()
{
    // Stops anything this engine handed to the service, so the service does not keep speaking
    // after the engine is gone.
    cancelSent();
}

void DispatcherSpeechEngine::cancelSent()
{
    // cancelAll stops everything the service holds, so it is called only when at least one
    // utterance is actually with the service.
    if (std::any_of(m_utterances.begin(), m_utterances.end(), [](const Utterance& u) { return u.sent != 0; }))
        m_service.cancelAll();
}

bool DispatcherSpeechEngine::isServiceVoice(std::string_view voiceIdentifier)
{
    return voiceIdentifier.starts_with(kPrefix);
}

std::string DispatcherSpeechEngine::voiceId(const ServiceVoice& voice)
{
    return std::string(kPrefix) + voice.module + ":" + voice.name;
}

std::optional<std::pair<std::string, std::string>> DispatcherSpeechEngine::parseVoiceId(std::string_view voiceIdentifier)
{
    if (!isServiceVoice(voiceIdentifier))
        return std::nullopt;
    const std::string_view rest = voiceIdentifier.substr(kPrefix.size());
    const std::size_t colon = rest.find(':');
    // Rejects an empty module or an empty voice name. Only the first colon splits the two, so
    // "speechd:m:a:b" gives voice "a:b", while "speechd::x" and "speechd:m:" give nothing.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size())
        return std::nullopt;
    return std::make_pair(std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1)));
}

std::string DispatcherSpeechEngine::engineName(std::string_view module)
{
    for (const auto& [known, name] : kEngineNames) {
        if (known == module)
            return std::string(name);
    }
    return std::string(module);
}

std::vector<VoiceInfo> DispatcherSpeechEngine::voices() const
{
    std::vector<VoiceInfo> result;
    for (const ServiceVoice& voice : m_service.voices())
        result.push_back({ voiceId(voice), voice.name, voice.language, "Default", engineName(voice.module) });
    // The sort is stable, so voices of one engine keep the service's order. Engines are ordered by
    // display name, and any name starting with "espeak-ng" goes after all the others.
    std::stable_sort(result.begin(), result.end(), [](const VoiceInfo& a, const VoiceInfo& b) {
        // espeak-ng's voices last: the program has its own.
        const bool aEspeak = a.engine.starts_with("espeak-ng");
        const bool bEspeak = b.engine.starts_with("espeak-ng");
        return aEspeak != bEspeak ? bEspeak : a.engine < b.engine;
    });
    return result;
}

bool DispatcherSpeechEngine::canSpeak(const std::string& voiceIdentifier) const
{
    const auto parsed = parseVoiceId(voiceIdentifier);
    const SpeechServiceState state = m_service.state();
    // A voice qualifies only if its identifier parses, its module has not gone silent since the
    // last start, and the service is running or starting.
    return parsed && !m_silentModules.contains(parsed->first)
        && (state == SpeechServiceState::Running || state == SpeechServiceState::Starting);
}

void DispatcherSpeechEngine::reachService()
{
    // Set even when the service is already running, so a later reachOnce() does nothing.
    m_reached = true;
    const SpeechServiceState state = m_service.state();
    if (state == SpeechServiceState::Absent || state == SpeechServiceState::Dead)
        m_service.connectToService();
}

void DispatcherSpeechEngine::reachOnce()
{
    if (!m_reached)
        reachService();
}

void DispatcherSpeechEngine::beginParagraph(const std::u16string& text)
{
    m_chooser.beginParagraph(text);
}

void DispatcherSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier, float rate)
{
    // An identifier that is missing or foreign still queues the utterance before the failure
    // below, so fail() hands its text back with the rest.
    const auto parsed = voiceIdentifier ? parseVoiceId(*voiceIdentifier) : std::nullopt;
    Utterance utterance;
    utterance.id = id;
    utterance.text = text;
    if (parsed) {
        // The paragraph's language picks among the voices of the same module.
        std::vector<VoiceInfo> sameModule;
        for (const ServiceVoice& voice : m_service.voices()) {
            if (voice.module == parsed->first)
                sameModule.push_back({ voiceId(voice), voice.name, voice.language, "Default" });
        }
        LanguageVoiceChooser::Choice choice
            = m_chooser.choose(text, voiceIdentifier, sameModule, *voiceIdentifier, OtherLanguages::MatchingVoice);
        // If the chooser names no voice, the requested one is kept; if the chosen identifier does
        // not parse, the requested module and voice are sent instead.
        const std::string chosen = choice.voice.value_or(*voiceIdentifier);
        const auto chosenVoice = parseVoiceId(chosen).value_or(*parsed);
        const auto found = std::find_if(sameModule.begin(), sameModule.end(),
            [&](const VoiceInfo& voice) { return voice.id == chosen; });
        utterance.text = std::move(choice.text);
        utterance.message.module = chosenVoice.first;
        utterance.message.voice = chosenVoice.second;
        // The language is left empty when the chosen voice is not among this module's listed
        // voices.
        utterance.message.language = found == sameModule.end() ? std::string() : found->language;
        utterance.paceVoice = chosen;
        utterance.message.rate = m_pace.serviceRate(chosen, rate);
    }
    m_utterances.push_back(std::move(utterance));
    if (!parsed) {
        fail(QStringLiteral("That voice is not one of Speech Dispatcher's"));
        return;
    }
    // While paused, a running service gets nothing now, and resume() sends it later. While
    // starting, onStateChanged sends it once the service runs. Absent or dead fails this reading
    // at once, but still asks for the service so later readings can use it.
    switch (m_service.state()) {
    case SpeechServiceState::Running:
        if (!m_paused)
            send(m_utterances.back());
        break;
    case SpeechServiceState::Starting: {
        const QPointer<DispatcherSpeechEngine> self(this);
        const std::uint64_t progress = m_progress;
        // Any send, event, pause or clear before the timer fires changes m_progress, so the check
        // only fails a reading that is still stuck waiting for the service to start.
        m_scheduler.schedule(kStartSeconds, this, [self, progress] {
            if (self && self->m_progress == progress && self->m_service.state() == SpeechServiceState::Starting
                && !self->m_utterances.empty())
                self->fail(reasonFor(SpeechServiceState::Starting));
        });
        break;
    }
    case SpeechServiceState::Absent:
    case SpeechServiceState::Dead:
        reachService();
        fail(reasonFor(SpeechServiceState::Dead));
        break;
    }
}

std::u16string DispatcherSpeechEngine::rest(const Utterance& utterance)
{
    std::u16string text = utterance.text;
    // For example, "one two three" has words at 0, 4 and 8; with heard 2 the first 8 characters
    // become blanks and only "three" is left. With heard 0 nothing changes, and with heard at or
    // past the word count the whole text is blanked.
    if (utterance.markup && utterance.heard > 0) {
        // Up to the start of the first word not heard; everything when all were.
        const auto& words = utterance.markup->words();
        const std::size_t end = utterance.heard < words.size()
            ? static_cast<std::size_t>(words[utterance.heard].location)
            : text.size();
        std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(end, text.size())), u' ');
    }
    return text;
}

void DispatcherSpeechEngine::send(Utterance& utterance)
{
    // The words heard are blanks in the rest, so the rest's words keep their places in the text.
    utterance.text = rest(utterance);
    // The markup is rebuilt from the blanked text, so its marks and word indexes start over and
    // heard has to count again from zero.
    utterance.heard = 0;
    SpeechMarkup markup(utterance.text);
    // Only the copy gets the SSML; the stored message stays without it, so a resend after a pause
    // builds it afresh.
    ServiceMessage message = utterance.message;
    message.ssml = markup.ssml();
    utterance.markup = std::move(markup);
    utterance.sent = m_service.say(std::move(message));
    arm();
}

void DispatcherSpeechEngine::sendWaiting()
{
    // Sends every unsent utterance in queue order.
    for (Utterance& utterance : m_utterances) {
        if (utterance.sent == 0)
            send(utterance);
    }
}

void DispatcherSpeechEngine::onEvent(const ServiceEvent& event)
{
    const auto found = std::find_if(
        m_utterances.begin(), m_utterances.end(), [&](const Utterance& u) { return u.sent == event.message; });
    // Utterances not with the service have sent 0, so an event with message 0 must not be matched
    // to them.
    if (found == m_utterances.end() || event.message == 0)
        return;
    ++m_progress;
    Utterance& utterance = *found;
    // Copied because the End case erases the utterance before the delegate is told.
    const std::string id = utterance.id;
    switch (event.kind) {
    case ServiceEvent::Kind::Begin: {
        // A repeated Begin, after a resend following a pause, only re-arms the wait: the start
        // time and the start notice stay from the first one.
        if (utterance.started) {
            arm();
            return;
        }
        utterance.started = true;
        utterance.beganAt = m_clock.now();
        arm();
        // Where the module gives no marks, the sentence as a whole is what is being spoken.
        const std::optional<Utf16Range> first = utterance.markup->words().empty()
            ? std::nullopt
            : std::optional<Utf16Range>(utterance.markup->words().front());
        const std::uint64_t progress = m_progress;
        if (m_delegate)
            m_delegate->speechDidStart(id);
        // The delegate may have stopped the reading meanwhile.
        if (m_delegate && first && progress == m_progress)
            m_delegate->speechWillSpeak(id, *first);
        return;
    }
    case ServiceEvent::Kind::Mark: {
        // A mark that matches no word still re-arms the silence wait but does not count as a
        // reported mark.
        const auto range = utterance.markup->wordOf(event.mark);
        utterance.marked = utterance.marked || range.has_value();
        arm();
        if (!range)
            return;
        const auto& words = utterance.markup->words();
        // heard becomes the index of the word being spoken, so rest() keeps that word and
        // everything after it.
        utterance.heard = static_cast<std::size_t>(
            std::find(words.begin(), words.end(), *range) - words.begin());
        if (m_delegate)
            m_delegate->speechWillSpeak(id, *range);
        return;
    }
    case ServiceEvent::Kind::End: {
        // Only an uninterrupted utterance that began adds to the pace: its word count against the
        // time since its Begin. A paused utterance's time would include the pause.
        if (!utterance.interrupted && utterance.started) {
            m_pace.observe(utterance.paceVoice, utterance.message.rate,
                static_cast<std::int64_t>(utterance.markup->words().size()), m_clock.now() - utterance.beganAt);
        }
        m_utterances.erase(found);
        arm();
        if (m_delegate)
            m_delegate->speechDidFinish(id);
        return;
    }
    case ServiceEvent::Kind::Cancelled:
    case ServiceEvent::Kind::Failed:
        // Stopped by someone else, or the service went away: the rest is spoken another way.
        fail(m_service.state() == SpeechServiceState::Running ? QStringLiteral("Speech Dispatcher stopped the reading")
                                                              : reasonFor(SpeechServiceState::Dead));
        return;
    }
}

void DispatcherSpeechEngine::onStateChanged(SpeechServiceState state)
{
    if (state == SpeechServiceState::Running) {
        // A service that (re)started has started its modules afresh.
        m_silentModules.clear();
        if (!m_paused)
            sendWaiting();
    } else if (state != SpeechServiceState::Starting && !m_utterances.empty()) {
        fail(reasonFor(state));
    }
    emit stateChanged();
}

void DispatcherSpeechEngine::arm()
{
    // Bumped even when no wait is scheduled below, so any older wait is cancelled.
    const std::uint64_t progress = ++m_progress;
    if (m_paused || m_utterances.empty() || m_utterances.front().sent == 0)
        return;
    const Utterance& head = m_utterances.front();
    // For 10 words, an utterance that has not begun gets 5 + 0.5 × 10 = 10 s. Once it has begun,
    // it gets 4 s between marks, or 4 + 0.8 × 10 = 12 s if its module never reported a mark.
    double bound = beginSeconds(head.markup->words().size());
    if (head.started) {
        bound = kSilenceSeconds;
        if (!head.marked)
            bound += kUnmarkedWordSeconds * static_cast<double>(head.markup->words().size());
    }
    const QPointer<DispatcherSpeechEngine> self(this);
    m_scheduler.schedule(bound, this, [self, progress] {
        if (!self || self->m_progress != progress || self->m_paused || self->m_utterances.empty())
            return;
        // The module took the message and says nothing: it hangs, or it died and the service will
        // not start it again. Its voices wait for the service to restart.
        self->m_silentModules.insert(self->m_utterances.front().message.module);
        self->fail(QStringLiteral("The voice stopped answering"));
    });
}

void DispatcherSpeechEngine::pause()
{
    // Pausing an empty queue does nothing, so resume() has nothing to undo.
    if (m_paused || m_utterances.empty())
        return;
    m_paused = true;
    ++m_progress;
    cancelSent();
    for (Utterance& utterance : m_utterances) {
        // Goes on from the word being spoken, said again in full.
        utterance.interrupted = utterance.interrupted || utterance.started;
        utterance.text = rest(utterance);
        utterance.heard = 0;
        utterance.markup.reset();
        utterance.sent = 0;
    }
}

void DispatcherSpeechEngine::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    // While the service is starting, resume() leaves the utterances queued for onStateChanged to
    // send.
    if (m_service.state() == SpeechServiceState::Running)
        sendWaiting();
    else if (!m_utterances.empty() && m_service.state() != SpeechServiceState::Starting)
        fail(reasonFor(m_service.state()));
}

void DispatcherSpeechEngine::stopImmediately()
{
    cancelSent();
    clear();
    // Stopping tells no delegate and resets the chooser's paragraph state as well as the queue.
    m_chooser.reset();
}

void DispatcherSpeechEngine::clear()
{
    m_utterances.clear();
    m_paused = false;
    // Bumping the counter voids every scheduled wait.
    ++m_progress;
}

void DispatcherSpeechEngine::fail(QString reason)
{
    Utterances handed;
    // The unheard text of each utterance is collected before the queue is cleared; the handler
    // runs only after the queue is empty and the pending waits are void.
    for (const Utterance& utterance : m_utterances)
        handed.emplace_back(utterance.id, rest(utterance));
    cancelSent();
    clear();
    if (m_onFailure)
        m_onFailure(std::move(handed), std::move(reason));
}

} // namespace sayloft
