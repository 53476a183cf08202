#include "ReadingSession.h"

#include "ListeningStats.h"
#include "UTF16Text.h"
#include "Uuid.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sayloft {

namespace {

using Kind = SessionState::Kind;

// The first `upTo` units of a spoken text; empty when that cut would split a surrogate pair.
std::u16string_view spokenPrefix(std::u16string_view text, std::int64_t upTo)
{
    const auto length = static_cast<std::int64_t>(text.size());
    const auto end = std::clamp<std::int64_t>(upTo, 0, length);
    if (end > 0 && end < length && UTF16Text::isLeadSurrogate(text[end - 1])
        && UTF16Text::isTrailSurrogate(text[end])) {
        return {};
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

// One block cut into utterances; the first utterance of a reading may be split once more so
// that speech can start sooner.
std::vector<SpeechChunk> cutBlock(
    std::u16string_view text, int blockIndex, bool isReadingStart, std::optional<std::int64_t> leadChunkMaxUTF16)
{
    auto cut = TextSegmenter::chunks(text, blockIndex, ReadingSession::kChunkMaxUTF16);
    if (isReadingStart && leadChunkMaxUTF16 && !cut.empty()) {
        auto lead = TextSegmenter::splitLeading(cut.front(), *leadChunkMaxUTF16, ReadingSession::kLeadMinUTF16);
        lead.insert(lead.end(), std::make_move_iterator(cut.begin() + 1), std::make_move_iterator(cut.end()));
        cut = std::move(lead);
    }
    return cut;
}

} // namespace

ReadingSession::ReadingSession(std::shared_ptr<SpeechSynthesizing> synth, int lookahead, const Clock& clock)
    : m_lookahead(std::max(lookahead, 0))
    , m_synth(std::move(synth))
    , m_clock(clock)
{
    m_synth->setDelegate(this);
}

ReadingSession::~ReadingSession()
{
    if (m_synth->delegate() == this) {
        m_synth->setDelegate(nullptr);
    }
}

void ReadingSession::changeState(SessionState next)
{
    if (!SessionState::canTransition(m_state, next)) {
        return;
    }
    m_state = std::move(next);
    if (m_onStateChange) {
        m_onStateChange(m_state);
    }
}

bool ReadingSession::isChunkPosition(std::int64_t index) const
{
    return index >= 0 && index < chunkCountSoFar();
}

bool ReadingSession::isHead(const std::string& id) const
{
    return !m_inFlight.empty() && m_inFlight.front().id == id;
}

std::optional<std::int64_t> ReadingSession::currentChunkIndex() const
{
    if (m_inFlight.empty()) {
        return std::nullopt;
    }
    return m_inFlight.front().index;
}

void ReadingSession::makeUtterances(std::int64_t wanted)
{
    if (!m_payload) {
        return;
    }
    const auto payloadBlocks = static_cast<std::int64_t>(m_payload->blocks.size());
    const auto blockCount = payloadBlocks + static_cast<std::int64_t>(m_appended.size());
    if (wanted < chunkCountSoFar()) {
        return;
    }
    while (m_nextBlockToChunk < blockCount) {
        const auto number = m_nextBlockToChunk;
        const auto& block = number < payloadBlocks ? m_payload->blocks[static_cast<std::size_t>(number)]
                                                   : m_appended[static_cast<std::size_t>(number - payloadBlocks)];
        auto cut = cutBlock(block.text, static_cast<int>(number), m_chunks.empty(), m_leadChunkMaxUTF16);
        m_chunks.insert(m_chunks.end(), std::make_move_iterator(cut.begin()), std::make_move_iterator(cut.end()));
        ++m_nextBlockToChunk;
        if (wanted < chunkCountSoFar()) {
            return;
        }
    }
}

void ReadingSession::fillQueue()
{
    if (m_state.kind() != Kind::Speaking) {
        return;
    }
    if (m_filling) {
        // An engine answered from inside speak(); the running loop below sees the change.
        return;
    }
    m_filling = true;
    const auto wanted = static_cast<std::size_t>(m_lookahead) + 1;
    bool full = false;
    while (m_state.kind() == Kind::Speaking) {
        if (m_inFlight.size() >= wanted) {
            full = true;
            break;
        }
        makeUtterances(m_nextChunkIndex);
        if (!isChunkPosition(m_nextChunkIndex)) {
            break;
        }
        const auto index = m_nextChunkIndex;
        const auto id = createUuid();
        // In flight before speak(): an engine may report on the utterance before speak() returns.
        m_inFlight.push_back({ id, index });
        ++m_nextChunkIndex;
        const auto& chunk = m_chunks[static_cast<std::size_t>(index)];
        const std::pair<int, int> paragraph { chunk.blockIndex, chunk.paragraphIndex };
        const std::u16string text = chunk.spokenText;
        // The engine picks a paragraph's voice from all of its text, before its first sentence
        // (or the one a skip lands on) is spoken.
        if (m_toldParagraph != paragraph) {
            m_toldParagraph = paragraph;
            m_synth->beginParagraph(paragraphText(index));
        }
        m_synth->speak(id, text, m_voiceIdentifier, m_rate);
    }
    m_filling = false;
    if (full) {
        return;
    }
    if (m_inFlight.empty() && !m_moreComing && m_state.kind() == Kind::Speaking && m_payload) {
        changeState(SessionState::completed(m_payload->naturalEndReason()));
    }
}

void ReadingSession::reportPartlySpokenHead()
{
    if (m_inFlight.empty() || !m_headStartedAt || !isChunkPosition(m_inFlight.front().index)) {
        return;
    }
    const auto& chunk = m_chunks[static_cast<std::size_t>(m_inFlight.front().index)];
    const auto words = ListeningStats::countWords(spokenPrefix(chunk.spokenText, m_headSpokenUpTo));
    const auto seconds = m_clock.now() - *m_headStartedAt;
    if (m_onListened) {
        m_onListened(words, seconds);
    }
    m_headStartedAt.reset();
    m_headSpokenUpTo = 0;
}

void ReadingSession::silenceEngine()
{
    m_synth->stopImmediately();
    m_toldParagraph.reset();
}

std::u16string ReadingSession::paragraphText(std::int64_t index) const
{
    const auto& chunk = m_chunks[static_cast<std::size_t>(index)];
    const auto inParagraph = [&](std::int64_t i) {
        if (!isChunkPosition(i)) {
            return false;
        }
        const auto& other = m_chunks[static_cast<std::size_t>(i)];
        return other.blockIndex == chunk.blockIndex && other.paragraphIndex == chunk.paragraphIndex;
    };
    auto first = index;
    while (inParagraph(first - 1)) {
        --first;
    }
    std::u16string text;
    for (auto i = first; inParagraph(i); ++i) {
        if (!text.empty()) {
            text += u' ';
        }
        text += m_chunks[static_cast<std::size_t>(i)].text;
    }
    return text;
}

std::int64_t ReadingSession::beginPreparing()
{
    ++m_generation;
    reportPartlySpokenHead();
    m_inFlight.clear();
    silenceEngine();
    m_payload.reset();
    changeState(SessionState::preparing());
    return m_generation;
}

void ReadingSession::start(ReadingPayload payload, std::int64_t generation, bool moreComing)
{
    if (generation != m_generation || m_state.kind() != Kind::Preparing) {
        return;
    }
    m_payload = std::move(payload);
    m_appended.clear();
    m_moreComing = moreComing;
    m_chunks.clear();
    m_firstSpeechReported = false;
    m_nextBlockToChunk = 0;
    m_nextChunkIndex = 0;
    makeUtterances(0);
    if (m_chunks.empty()) {
        changeState(SessionState::failed(ReadingError::Kind::NoReadableTextNearCursor));
        return;
    }
    changeState(SessionState::speaking());
    fillQueue();
}

void ReadingSession::append(std::vector<ReadingBlock> blocks, std::int64_t generation)
{
    if (generation != m_generation || !m_payload || !m_state.isActive()) {
        return;
    }
    m_appended.insert(m_appended.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    if (m_state.kind() == Kind::Speaking) {
        fillQueue();
    }
}

void ReadingSession::finishAppending(std::int64_t generation)
{
    if (generation != m_generation || !m_moreComing) {
        return;
    }
    m_moreComing = false;
    if (m_state.kind() == Kind::Speaking) {
        fillQueue();
    }
}

void ReadingSession::fail(const ReadingError& error, std::int64_t generation)
{
    if (generation != m_generation) {
        return;
    }
    reportPartlySpokenHead();
    m_inFlight.clear();
    silenceEngine();
    changeState(SessionState::failed(error));
}

void ReadingSession::pause()
{
    if (m_state.kind() != Kind::Speaking) {
        return;
    }
    m_synth->pause();
    changeState(SessionState::paused());
}

void ReadingSession::resume()
{
    if (m_state.kind() != Kind::Paused) {
        return;
    }
    m_synth->resume();
    changeState(SessionState::speaking());
    fillQueue();
}

void ReadingSession::togglePause()
{
    if (m_state.kind() == Kind::Speaking) {
        pause();
    } else if (m_state.kind() == Kind::Paused) {
        resume();
    }
}

void ReadingSession::stop()
{
    if (!m_state.isActive()) {
        return;
    }
    ++m_generation;
    reportPartlySpokenHead();
    m_inFlight.clear();
    silenceEngine();
    changeState(SessionState::stopped());
}

void ReadingSession::reset()
{
    if (m_state.isActive()) {
        return;
    }
    changeState(SessionState::idle());
}

void ReadingSession::skip(std::int64_t count)
{
    const auto kind = m_state.kind();
    if ((kind != Kind::Speaking && kind != Kind::Paused) || m_inFlight.empty()) {
        return;
    }
    const auto target = std::max<std::int64_t>(m_inFlight.front().index + count, 0);
    makeUtterances(target);
    if (!isChunkPosition(target)) {
        return;
    }
    reportPartlySpokenHead();
    m_inFlight.clear();
    silenceEngine();
    m_nextChunkIndex = target;
    if (kind == Kind::Paused) {
        changeState(SessionState::speaking());
    }
    fillQueue();
}

std::vector<std::u16string> ReadingSession::leadingUtterances(
    const ReadingPayload& payload, std::int64_t count, std::optional<std::int64_t> leadChunkMaxUTF16)
{
    std::vector<std::u16string> texts;
    if (count <= 0) {
        return texts;
    }
    const auto wanted = static_cast<std::size_t>(count);
    for (std::size_t number = 0; number < payload.blocks.size() && texts.size() < wanted; ++number) {
        auto cut = cutBlock(payload.blocks[number].text, static_cast<int>(number), texts.empty(), leadChunkMaxUTF16);
        for (auto& chunk : cut) {
            if (texts.size() == wanted) {
                break;
            }
            texts.push_back(std::move(chunk.spokenText));
        }
    }
    return texts;
}

void ReadingSession::speechDidStart(const std::string& id)
{
    if (!isHead(id)) {
        return;
    }
    m_headStartedAt = m_clock.now();
    m_headSpokenUpTo = 0;
    if (!m_firstSpeechReported) {
        m_firstSpeechReported = true;
        if (m_onFirstSpeech) {
            m_onFirstSpeech(m_generation);
        }
    }
}

void ReadingSession::speechWillSpeak(const std::string& id, Utf16Range utf16Range)
{
    // A range without a location says nothing about progress.
    if (!isHead(id) || !utf16Range.isFound()) {
        return;
    }
    m_headSpokenUpTo = std::max(m_headSpokenUpTo, utf16Range.location);
}

void ReadingSession::speechDidFinish(const std::string& id)
{
    if (!isHead(id)) {
        return;
    }
    const auto index = m_inFlight.front().index;
    if (isChunkPosition(index)) {
        const auto seconds = m_headStartedAt ? m_clock.now() - *m_headStartedAt : 0.0;
        const auto words = ListeningStats::countWords(m_chunks[static_cast<std::size_t>(index)].spokenText);
        if (m_onListened) {
            m_onListened(words, seconds);
        }
    }
    m_headStartedAt.reset();
    m_headSpokenUpTo = 0;
    // The listened callback may have changed the queue; remove the finished head only if it still is.
    if (isHead(id)) {
        m_inFlight.erase(m_inFlight.begin());
    }
    if (m_state.kind() == Kind::Speaking) {
        fillQueue();
    }
}

void ReadingSession::speechDidCancel(const std::string& id)
{
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& f) { return f.id == id; });
    if (it != m_inFlight.end()) {
        m_inFlight.erase(it);
    }
}

} // namespace sayloft
