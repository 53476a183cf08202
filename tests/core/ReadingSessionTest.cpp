/*
 * Tests ReadingSession against a scripted speech engine that records every call and holds
 * callbacks until the test delivers them. The fixture builds a session on that engine with a
 * lookahead and a manual clock. It logs state changes, first-speech reports and "listened"
 * reports, each tagged with how many engine stops had happened by then. A reading always begins
 * with beginPreparing, which returns a generation, followed by start with that generation. The
 * tests then play the engine's part (start, progress, finish and cancel of utterances) and check
 * how the session refills the engine, skips, pauses, completes or fails. They also check that
 * stale generations and foreign utterance ids are ignored. A last test uses an engine that calls
 * back from inside speak() to check that re-entrant callbacks are followed.
 */
#include "ReadingSession.h"

#include "ScriptedSpeechEngine.h"
#include "UnicodeText.h"
#include "Uuid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sayloft;
using sayloft::test::ScriptedSpeechEngine;

namespace {

using Kind = SessionState::Kind;

// Builds a high-confidence, word-anchored payload with one Body block per text. The flag before
// truncated is set true, and a bundle-like string is attached.
ReadingPayload makePayload(const std::vector<std::u16string>& texts, ReadingMode mode = ReadingMode::CursorContinuous,
    TextOrigin origin = TextOrigin::AccessibilityCursor, bool truncated = false)
{
    ReadingPayload payload { mode, origin, {}, AnchorPrecision::Word, ConfidenceCategory::High, true, truncated,
        std::string("org.example.editor") };
    // Orders count up once per text, blank ones included, so a chunk's blockIndex is its block's
    // position in the list (a blank first block pushes the first chunk to index 1).
    std::int64_t order = 0;
    for (const auto& text : texts) {
        payload.blocks.push_back(makeBlock(text, BlockRole::Body, std::nullopt, order++));
    }
    return payload;
}

// Same block construction as makePayload, for passing to append().
std::vector<ReadingBlock> makeBlocks(const std::vector<std::u16string>& texts)
{
    return makePayload(texts).blocks;
}

// Three sentences, so one block cuts into three utterances.
const std::u16string kThree = u"Alpha one. Beta two. Gamma three.";

class ReadingSessionTest : public ::testing::Test
{
protected:
    // Replaces the session with one built on the current engine. Each callback appends to its
    // record. The log also captures the stop count at the moment of the callback, so tests can
    // tell whether a report came before or after the engine was stopped.
    void make(int lookahead = 1)
    {
        session = std::make_unique<ReadingSession>(engine, lookahead, clock);
        session->setOnStateChange([this](const SessionState& s) {
            states.push_back(s);
            log.push_back("state " + s.statusText() + " stops=" + std::to_string(stops()));
        });
        session->setOnFirstSpeech([this](std::int64_t g) { firstSpeech.push_back(g); });
        session->setOnListened([this](std::int64_t words, double seconds) {
            listened.push_back({ words, seconds });
            log.push_back("listened " + std::to_string(words) + " stops=" + std::to_string(stops()));
        });
    }

    void SetUp() override { make(1); }

    // A new reading of the payload; returns its generation.
    std::int64_t read(ReadingPayload payload, bool moreComing = false)
    {
        // start() acts only on the generation returned by the latest beginPreparing, so the two
        // calls are paired here.
        const auto generation = session->beginPreparing();
        session->start(std::move(payload), generation, moreComing);
        return generation;
    }

    int stops() const
    {
        int n = 0;
        for (const auto& call : engine->calls()) {
            // Counts only StopImmediately calls in the engine's recorded history.
            n += call.kind == ScriptedSpeechEngine::Call::Kind::StopImmediately;
        }
        return n;
    }

    std::vector<std::string> spoken() const
    {
        std::vector<std::string> out;
        for (const auto& text : engine->spokenTexts()) {
            out.push_back(Unicode::toUtf8(text));
        }
        return out;
    }

    // Clears the records but leaves the session's state and generation alone, so later checks see
    // only the effects of the next call.
    void clearRecords()
    {
        engine->clearCalls();
        states.clear();
        listened.clear();
        firstSpeech.clear();
        log.clear();
    }

    struct Listened
    {
        std::int64_t words;
        double seconds;
        // Defaulted comparison lets whole vectors of reports be compared with EXPECT_EQ.
        bool operator==(const Listened&) const = default;
    };

    // Starts at 100.0; the engine shares this clock, so the durations it reports move with
    // clock.advance().
    ManualClock clock { 100.0 };
    std::shared_ptr<ScriptedSpeechEngine> engine = std::make_shared<ScriptedSpeechEngine>(clock);
    std::unique_ptr<ReadingSession> session;
    std::vector<SessionState> states;
    std::vector<Listened> listened;
    std::vector<std::int64_t> firstSpeech;
    std::vector<std::string> log;
};

TEST_F(ReadingSessionTest, LookaheadBoundsWhatTheEngineHolds)
{
    const std::u16string six = u"One apple. Two bees. Three cats. Four dogs. Five eels. Six fish.";
    struct Case
    {
        int lookahead;
        int stored;
        std::size_t inFlight;
    };
    // A negative lookahead is stored as 0. The engine holds the head plus the stored lookahead: 0
    // gives 1 in flight, 1 gives 2, 3 gives 4.
    for (const Case c : { Case { -3, 0, 1 }, Case { 0, 0, 1 }, Case { 1, 1, 2 }, Case { 3, 3, 4 } }) {
        SCOPED_TRACE(c.lookahead);
        // make() builds on the current engine, so a fresh engine per case keeps held() and
        // maxHeld() separate.
        engine = std::make_shared<ScriptedSpeechEngine>(clock);
        make(c.lookahead);
        EXPECT_EQ(session->lookahead(), c.stored);
        read(makePayload({ six }));
        EXPECT_EQ(engine->held().size(), c.inFlight);
        // speakAll returns the number of utterances spoken, one per sentence here.
        EXPECT_EQ(engine->speakAll(), 6u);
        EXPECT_EQ(engine->maxHeld(), c.inFlight);
        EXPECT_EQ(spoken(),
            (std::vector<std::string> {
                "One apple.", "Two bees.", "Three cats.", "Four dogs.", "Five eels.", "Six fish." }));
        EXPECT_EQ(session->state().kind(), Kind::Completed);
    }
}

TEST_F(ReadingSessionTest, EachFinishBringsOneMoreUntilTheReadingCompletes)
{
    session->setVoiceIdentifier("voice.alex");
    session->setRate(0.6f);
    read(makePayload({ kThree }));
    // start first stops the engine, then hands over the head and one lookahead; the whole block
    // has already been cut into three chunks.
    EXPECT_EQ(engine->transcript(), "stop speak(Alpha one.) speak(Beta two.)");
    EXPECT_EQ(session->currentChunkIndex(), 0);
    EXPECT_EQ(session->chunkCountSoFar(), 3);

    engine->startHead();
    // Finishing the head after 2.0 seconds reports its two words and refills the engine with the
    // third sentence, moving the head to chunk 1.
    engine->finishHead(2.0);
    engine->deliverPending();
    EXPECT_EQ(engine->transcript(), "stop speak(Alpha one.) speak(Beta two.) speak(Gamma three.)");
    EXPECT_EQ(session->currentChunkIndex(), 1);
    EXPECT_EQ(listened, (std::vector<Listened> { { 2, 2.0 } }));

    engine->speakAll(1.0);
    EXPECT_EQ(engine->spokenTexts().size(), 3u);
    // Continuous reading of accessibility text that is not truncated ends with
    // AvailableContentEnded; with nothing left in flight, currentChunkIndex becomes std::nullopt.
    EXPECT_EQ(session->state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));
    EXPECT_EQ(states.back(), session->state());
    EXPECT_EQ(session->currentChunkIndex(), std::nullopt);
    // Every speak call carries the voice and rate set before the reading, plus a UUID as its
    // utterance id.
    for (const auto& call : engine->calls()) {
        if (call.kind == ScriptedSpeechEngine::Call::Kind::Speak) {
            EXPECT_EQ(call.voiceIdentifier, std::optional<std::string>("voice.alex"));
            EXPECT_FLOAT_EQ(call.rate, 0.6f);
            EXPECT_TRUE(isUuid(call.id));
        }
    }
}

TEST_F(ReadingSessionTest, CompletesWithThePayloadsNaturalEndReason)
{
    struct Case
    {
        ReadingMode mode;
        TextOrigin origin;
        bool truncated;
        ReadingEndReason reason;
    };
    const Case cases[] = {
        { ReadingMode::SelectionOnly, TextOrigin::AccessibilitySelection, true, ReadingEndReason::SelectionCompleted },
        { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, true, ReadingEndReason::ReadingLimitReached },
        { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, false, ReadingEndReason::VisibleTextEnded },
        { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, false,
            ReadingEndReason::AvailableContentEnded },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(statusText(c.reason));
        read(makePayload({ u"Short." }, c.mode, c.origin, c.truncated));
        engine->speakAll();
        EXPECT_EQ(session->state(), SessionState::completed(c.reason));
        // reset() returns the completed session to idle before the next case.
        session->reset();
    }
}

TEST_F(ReadingSessionTest, StartOnlyForTheCurrentPreparingReading)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::function<std::int64_t()> generation;
    };
    // Four ways start() must be ignored: no preparing reading, a generation older than the current
    // one, a generation ended by stop() (which advances it), and a session already speaking.
    const Case cases[] = {
        { "never prepared", [] {}, [this] { return session->generation(); } },
        { "stale generation", [this] { session->beginPreparing(); }, [this] { return session->generation() - 1; } },
        { "after stop",
            [this] {
                session->beginPreparing();
                session->stop();
            },
            [this] { return session->generation() - 1; } },
        { "already speaking", [this] { read(makePayload({ kThree })); }, [this] { return session->generation(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session per case; the records are cleared after arranging so only start()'s
        // effects are checked.
        make(1);
        c.arrange();
        const auto state = session->state();
        const auto generation = c.generation();
        clearRecords();
        session->start(makePayload({ u"Never spoken." }), generation, false);
        EXPECT_EQ(session->state(), state);
        EXPECT_TRUE(states.empty());
        EXPECT_TRUE(engine->calls().empty());
        session->stop();
    }
}

TEST_F(ReadingSessionTest, PayloadWithoutSpeakableTextFails)
{
    struct Case
    {
        const char* name;
        std::vector<std::u16string> blocks;
        bool moreComing;
    };
    // Zero-width space, soft hyphen and BOM count as nothing to read, like whitespace. Even with
    // more blocks announced, a blank payload fails at once instead of waiting.
    const Case cases[] = {
        { "no blocks", {}, false },
        { "empty and blank blocks", { u"", u"  \t\n\n \u200B " }, false },
        { "only invisible characters", { u"\u00AD\u200B\uFEFF" }, false },
        { "blank while more is announced", { u"   " }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearRecords();
        const auto generation = read(makePayload(c.blocks), c.moreComing);
        const auto failed = SessionState::failed(ReadingError::Kind::NoReadableTextNearCursor);
        EXPECT_EQ(session->state(), failed);
        // The only state changes are preparing and failed; the reading never reports speaking.
        EXPECT_EQ(states, (std::vector<SessionState> { SessionState::preparing(), failed }));
        EXPECT_TRUE(engine->spokenTexts().empty());
        // A failed reading takes no more blocks.
        session->append(makeBlocks({ u"Late text." }), generation);
        EXPECT_TRUE(engine->spokenTexts().empty());
    }
}

TEST_F(ReadingSessionTest, ProgressiveAppendsKeepTheReadingOpen)
{
    // With more announced, draining the queue leaves the reading speaking with no head, waiting
    // for appends.
    const auto generation = read(makePayload({ u"First block." }), true);
    engine->speakAll();
    EXPECT_EQ(session->state(), SessionState::speaking());
    EXPECT_EQ(session->currentChunkIndex(), std::nullopt);

    session->append(makeBlocks({ u"Second block." }), generation - 1); // stale: dropped
    EXPECT_EQ(engine->spokenTexts().size(), 1u);

    // The empty block yields no chunk but keeps its index, and the two-sentence block gives two
    // chunks at index 2. Only the head and one lookahead reach the engine at once.
    session->append(makeBlocks({ u"", u"Second block. Still second.", u"Third block." }), generation);
    EXPECT_EQ(spoken(), (std::vector<std::string> { "First block.", "Second block.", "Still second." }));
    engine->speakAll();
    ASSERT_EQ(session->chunkCountSoFar(), 4);
    std::vector<int> blockIndexes;
    for (const auto& chunk : session->chunks()) {
        blockIndexes.push_back(chunk.blockIndex);
    }
    EXPECT_EQ(blockIndexes, (std::vector<int> { 0, 2, 2, 3 }));
    EXPECT_EQ(session->state(), SessionState::speaking());

    // Paused: neither appends nor the closing call refill or complete; resume does.
    engine->clearCalls();
    // This append lands on an empty queue, so its block is spoken at once.
    session->append(makeBlocks({ u"Fourth block." }), generation);
    engine->startHead();
    session->pause();
    // A finish while paused does not refill, and below neither the Fifth append nor
    // finishAppending speaks or completes until resume().
    engine->finishHead();
    engine->deliverPending();
    session->append(makeBlocks({ u"Fifth block." }), generation);
    session->finishAppending(generation);
    EXPECT_EQ(engine->transcript(), "speak(Fourth block.) pause");
    EXPECT_EQ(session->state(), SessionState::paused());
    session->resume();
    EXPECT_EQ(engine->transcript(), "speak(Fourth block.) pause resume speak(Fifth block.)");
    engine->speakAll();
    EXPECT_EQ(session->state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));
}

TEST_F(ReadingSessionTest, FinishAppendingCompletesAnIdleQueueOnlyForTheCurrentReading)
{
    const auto generation = read(makePayload({ u"Only block." }), true);
    engine->speakAll();
    // A finishAppending with any other generation is ignored; with the current one and an empty
    // queue the reading completes at once.
    session->finishAppending(generation + 1);
    EXPECT_EQ(session->state(), SessionState::speaking());
    session->finishAppending(generation);
    EXPECT_EQ(session->state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));

    // Announced end while utterances are still queued: the reading completes after the last one.
    const auto second = read(makePayload({ kThree }), true);
    // With utterances still queued, the announced end only takes effect after the last one
    // finishes.
    session->finishAppending(second);
    EXPECT_EQ(session->state(), SessionState::speaking());
    engine->speakAll();
    EXPECT_EQ(session->state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));
}

TEST_F(ReadingSessionTest, LeadLimitSplitsOnlyTheFirstUtteranceOfAReading)
{
    const std::u16string longSentence
        = u"This opening sentence runs on for quite a while, and then it keeps going well "
          u"past the lead limit that we set.";
    // Lookahead 3 so all three utterances reach the engine together.
    make(3);
    session->setLeadChunkMaxUTF16(80);
    // The sentence is longer than 80 UTF-16 units, so the first utterance is cut at its comma. The
    // later, identical sentence stays whole, and the blank first block puts the first chunk at
    // block 1.
    read(makePayload({ u"  ", longSentence, longSentence }));
    engine->speakAll();
    const auto whole = Unicode::toUtf8(longSentence);
    EXPECT_EQ(spoken(),
        (std::vector<std::string> { "This opening sentence runs on for quite a while,",
            "and then it keeps going well past the lead limit that we set.", whole }));
    EXPECT_EQ(session->chunks().front().blockIndex, 1);

    // Without a lead limit nothing is split.
    engine->clearCalls();
    session->setLeadChunkMaxUTF16(std::nullopt);
    // Only one utterance exists here; the calls were cleared, so spoken() shows only this reading.
    read(makePayload({ longSentence }));
    EXPECT_EQ(spoken(), (std::vector<std::string> { whole }));
}

TEST_F(ReadingSessionTest, SkipsMoveWithinTheUtterances)
{
    struct Case
    {
        const char* name;
        int finishedBefore; // utterances spoken before the skip
        bool paused;
        std::int64_t by;
        std::string transcript; // engine calls caused by the skip
        std::optional<std::int64_t> head;
        Kind state;
    };
    // A skip moves the head by the given count, clamped at the first chunk; a target past the last
    // does nothing. Otherwise the engine is stopped and refilled from the target with one
    // lookahead. A forward skip while paused goes straight to speaking without a resume call.
    const Case cases[] = {
        { "back on the first restarts it", 0, false, -1, "stop speak(Alpha one.) speak(Beta two.)", 0, Kind::Speaking },
        { "back by many stops at the first", 1, false, -5, "stop speak(Alpha one.) speak(Beta two.)", 0,
            Kind::Speaking },
        { "forward", 0, false, 1, "stop speak(Beta two.) speak(Gamma three.)", 1, Kind::Speaking },
        { "back", 2, false, -1, "stop speak(Beta two.) speak(Gamma three.)", 1, Kind::Speaking },
        { "forward past the last does nothing", 2, false, 1, "", 2, Kind::Speaking },
        { "forward while paused speaks without resume", 0, true, 1, "stop speak(Beta two.) speak(Gamma three.)", 1,
            Kind::Speaking },
        { "past the end while paused stays paused", 2, true, 1, "", 2, Kind::Paused },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read(makePayload({ kThree }));
        for (int i = 0; i < c.finishedBefore; ++i) {
            engine->startHead();
            engine->finishHead();
            engine->deliverPending();
        }
        if (c.paused) {
            session->pause();
        }
        clearRecords();
        // A skip never reports first speech itself; only an engine start does.
        session->skip(c.by);
        EXPECT_EQ(engine->transcript(), c.transcript);
        EXPECT_EQ(session->currentChunkIndex(), c.head);
        EXPECT_EQ(session->state().kind(), c.state);
        EXPECT_TRUE(firstSpeech.empty());
        session->stop();
    }
}

TEST_F(ReadingSessionTest, SkipDoesNothingWithoutAQueue)
{
    // With no reading this does nothing.
    session->skip(1);
    const auto generation = read(makePayload({ u"Only block." }), true);
    engine->speakAll();
    clearRecords();
    // The queue has drained while more is announced; with nothing in flight the skip makes no
    // calls and keeps the generation.
    session->skip(-1); // speaking, but nothing in flight
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_EQ(session->generation(), generation);
}

// The engine hears of each paragraph once, with its whole text, before its first sentence: a block
// holds paragraphs split by a blank line, and the lead cut of the first sentence stays in its
// paragraph. A skip that lands inside a paragraph tells it again, since a stop forgot it.
TEST_F(ReadingSessionTest, TellsTheEngineEachParagraphBeforeItsSentences)
{
    const std::u16string first = u"Bonjour à tous, mes amis, et bienvenue. Il fait beau.";
    const std::u16string second = u"Second paragraph here. It has two sentences.";
    const std::u16string third = u"Ein dritter Absatz. 😀 Mit zwei Sätzen.";
    // Lead limit 20: "Bonjour à tous," (15 units) is cut off the first sentence, while later
    // sentences stay whole.
    session->setLeadChunkMaxUTF16(20);
    read(makePayload({ first + u"\n\n" + second, third }));
    engine->speakAll();
    // The emoji between the third block's sentences produces no utterance of its own.
    EXPECT_EQ(spoken(),
        (std::vector<std::string> { "Bonjour à tous,", "mes amis, et bienvenue.", "Il fait beau.",
            "Second paragraph here.", "It has two sentences.", "Ein dritter Absatz.", "Mit zwei Sätzen." }));
    const std::u16string firstJoined = u"Bonjour à tous, mes amis, et bienvenue. Il fait beau.";
    EXPECT_EQ(engine->paragraphOfEachSpoken(),
        (std::vector<std::u16string> { firstJoined, firstJoined, firstJoined, second, second, third, third }));
    // Three paragraphs told, one per paragraph: the blank line splits the first block in two, and
    // the lead cut does not count as a new paragraph.
    EXPECT_EQ(engine->paragraphsTold(), 3u);

    // Back into the middle of the second paragraph.
    read(makePayload({ first + u"\n\n" + second, third }));
    engine->startHead();
    engine->finishHead();
    // Three finishes put the head on the fourth utterance, "Second paragraph here.".
    engine->deliverPending();
    engine->startHead();
    engine->finishHead();
    engine->deliverPending();
    engine->startHead();
    engine->finishHead();
    engine->deliverPending();
    const auto before = engine->paragraphOfEachSpoken().size();
    session->skip(1); // from the fourth utterance to the fifth
    ASSERT_GT(engine->paragraphOfEachSpoken().size(), before);
    // The stop forgot the paragraph, so it is told again before the fifth utterance, which lies
    // inside it.
    EXPECT_EQ(engine->paragraphOfEachSpoken()[before], second);
    EXPECT_EQ(engine->spokenTexts()[before], u"It has two sentences.");
}

TEST_F(ReadingSessionTest, InterruptionsReportThePartlySpokenHeadFirst)
{
    // "One two three four." is four words; location 5 lies inside the second word.
    struct Interruption
    {
        const char* name;
        std::function<void(std::int64_t generation)> run;
        std::string state; // status text after the interruption
    };
    // Each interruption must report the head's partial progress before stopping the engine
    // (stops=0), then change state after the stop (stops=1). A skip changes no state, so it has no
    // status text here.
    const Interruption interruptions[] = {
        { "stop", [this](std::int64_t) { session->stop(); }, "Stopped" },
        { "skip", [this](std::int64_t) { session->skip(1); }, "" },
        { "new reading", [this](std::int64_t) { session->beginPreparing(); }, "Locating text\u2026" },
        { "failure", [this](std::int64_t g) { session->fail(ReadingError::Kind::ElementInvalidated, g); },
            ReadingError(ReadingError::Kind::ElementInvalidated).userMessage() },
    };
    struct Progress
    {
        const char* name;
        bool started;
        std::vector<std::int64_t> locations;
        std::vector<Listened> expected;
    };
    // The furthest location counts and the backward 3 is ignored. No progress still reports 0
    // words with the elapsed time, and a location past the end counts all four words. An utterance
    // that never started reports nothing.
    const Progress progresses[] = {
        { "inside the second word", true, { 0, 5, 3 }, { { 2, 1.5 } } },
        { "no progress reported", true, {}, { { 0, 1.5 } } },
        { "past the end", true, { 400 }, { { 4, 1.5 } } },
        { "never started", false, { 5 }, {} },
    };
    for (const auto& interruption : interruptions) {
        for (const auto& progress : progresses) {
            SCOPED_TRACE(std::string(interruption.name) + ", " + progress.name);
            const auto generation = read(makePayload({ u"One two three four. Next one." }));
            clearRecords();
            if (progress.started) {
                engine->startHead();
            }
            for (const auto location : progress.locations) {
                // The scripted progress is a (location, length) range inside the head's text.
                engine->willSpeak({ location, 3 });
            }
            engine->deliverPending();
            // The 1.5 seconds measured on the shared clock become the reported duration.
            clock.advance(1.5);
            interruption.run(generation);
            EXPECT_EQ(listened, progress.expected);
            std::vector<std::string> expectedLog;
            for (const auto& l : progress.expected) {
                expectedLog.push_back("listened " + std::to_string(l.words) + " stops=0");
            }
            if (!std::string(interruption.state).empty()) {
                expectedLog.push_back("state " + interruption.state + " stops=1");
            }
            EXPECT_EQ(log, expectedLog);
            EXPECT_EQ(stops(), 1);
            session->stop();
            session->reset();
        }
    }
}

TEST_F(ReadingSessionTest, PrefixThatSplitsASurrogatePairCountsNoWords)
{
    // U+2000B is a letter outside the BMP: two UTF-16 units at 6 and 7.
    const std::u16string text = u"Alpha \U0002000Bbeta gamma.";
    struct Case
    {
        std::int64_t location;
        std::int64_t words;
    };
    // Location 7 cuts the surrogate pair in half and counts no words. Location 8 ends after the
    // full letter, giving two words. Location 6 ends before it, giving one.
    for (const Case c : { Case { 7, 0 }, Case { 8, 2 }, Case { 6, 1 } }) {
        SCOPED_TRACE(c.location);
        read(makePayload({ text }));
        ASSERT_EQ(engine->spokenTexts().back(), text);
        listened.clear();
        engine->startHead();
        engine->willSpeak({ c.location, 1 });
        engine->deliverPending();
        session->stop();
        ASSERT_EQ(listened.size(), 1u);
        EXPECT_EQ(listened.front().words, c.words);
    }
}

TEST_F(ReadingSessionTest, FinishReportsWholeUtterancesAndIgnoresBackwardProgress)
{
    read(makePayload({ u"One two three four. Five six. Seven." }));
    engine->startHead(0.0);
    // The first location, 8, is kept. The later 2 moves backwards and is ignored, so the restart
    // counts the words of "One two three", two words before location 8.
    engine->willSpeak({ 8, 5 });
    engine->willSpeak({ 2, 3 });
    engine->deliverPending();
    session->skip(0); // restart the head: reports what was spoken so far
    EXPECT_EQ(listened, (std::vector<Listened> { { 2, 0.0 } }));

    listened.clear();
    // The restarted head finishes without a start event; it still reports all four words, and its
    // duration is 0.0.
    engine->finishHead(); // never reported as started
    engine->startHead();
    engine->finishHead(0.75);
    engine->deliverPending();
    // The next utterance starts and finishes 0.75 seconds later, adding two words ("Five six.").
    EXPECT_EQ(listened, (std::vector<Listened> { { 4, 0.0 }, { 2, 0.75 } }));
}

TEST_F(ReadingSessionTest, CallbacksAboutOtherUtterancesAreIgnored)
{
    read(makePayload({ kThree }));
    const auto oldIds = engine->spokenIds();
    const auto generation = read(makePayload({ u"New one. New two. New three." }));
    const auto ids = engine->spokenIds();
    // Lookahead 1 gives the first reading ids 0 and 1, so this reading's head and lookahead are
    // ids 2 and 3.
    const std::string headId = ids[2];
    const std::string secondId = ids[3];
    clearRecords();

    // Late callbacks from the abandoned reading, a foreign id, and non-head starts and finishes.
    for (const auto& id : oldIds) {
        engine->sendStart(id);
        engine->sendFinish(id);
        engine->sendCancel(id);
    }
    // An id the session never used must be ignored.
    engine->sendFinish("00000000-0000-4000-8000-000000000000");
    engine->sendStart(secondId);
    engine->sendFinish(secondId);
    engine->deliverPending();
    EXPECT_TRUE(listened.empty());
    EXPECT_TRUE(firstSpeech.empty());
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_EQ(session->currentChunkIndex(), 0);

    // A cancel removes its entry wherever it stands, with no report and no refill.
    engine->sendCancel(secondId);
    engine->deliverPending();
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_EQ(session->currentChunkIndex(), 0);
    engine->sendCancel(headId);
    engine->deliverPending();
    // Cancelling the head leaves nothing in flight, with no refill and no state change; the third
    // sentence is never sent.
    EXPECT_EQ(session->currentChunkIndex(), std::nullopt);
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_TRUE(states.empty());

    // With nothing in flight there is nothing to skip from; the reading waits for the engine.
    session->skip(1);
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_EQ(session->state(), SessionState::speaking());
    EXPECT_EQ(session->generation(), generation);
}

TEST_F(ReadingSessionTest, FirstSpeechIsReportedOncePerReading)
{
    const auto first = read(makePayload({ kThree }));
    engine->startHead();
    engine->deliverPending();
    // The skip and later starts belong to the same reading, so first speech stays reported once.
    session->skip(1);
    engine->startHead();
    engine->finishHead();
    engine->startHead();
    engine->deliverPending();
    EXPECT_EQ(firstSpeech, (std::vector<std::int64_t> { first }));

    session->stop();
    const auto second = read(makePayload({ kThree }));
    // stop() and beginPreparing each advance the generation, hence two steps.
    EXPECT_EQ(second, first + 2);
    engine->startHead();
    engine->deliverPending();
    EXPECT_EQ(firstSpeech, (std::vector<std::int64_t> { first, second }));
}

TEST_F(ReadingSessionTest, FailActsInAnyStateButOnlyChangesAnActiveOne)
{
    const auto generation = read(makePayload({ u"Short." }));
    engine->speakAll();
    ASSERT_EQ(session->state().kind(), Kind::Completed);
    clearRecords();
    // A fail for another generation makes no engine call at all.
    session->fail(ReadingError::Kind::AppNotResponding, generation + 1); // stale: nothing at all
    EXPECT_TRUE(engine->calls().empty());
    // The current generation stops the engine, but a completed reading keeps its state and reports
    // nothing.
    session->fail(ReadingError::Kind::AppNotResponding, generation);
    EXPECT_EQ(engine->transcript(), "stop");
    EXPECT_EQ(session->state().kind(), Kind::Completed);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(session->generation(), generation);

    session->reset();
    clearRecords();
    // reset() kept the generation, so this fail still matches; it stops the engine but leaves idle
    // unchanged.
    session->fail(ReadingError::Kind::AppNotResponding, generation);
    EXPECT_EQ(engine->transcript(), "stop");
    EXPECT_EQ(session->state(), SessionState::idle());

    const auto next = session->beginPreparing();
    session->fail(ReadingError::Kind::SecureField, next);
    // A preparing reading does move to failed, and the generation stays the same.
    EXPECT_EQ(session->state(), SessionState::failed(ReadingError::Kind::SecureField));
    EXPECT_EQ(session->generation(), next);
}

TEST_F(ReadingSessionTest, PauseResumeAndStop)
{
    // With no reading, pause, toggle and resume make no engine calls.
    session->pause();
    session->togglePause();
    session->resume();
    EXPECT_TRUE(engine->calls().empty());

    const auto generation = read(makePayload({ kThree }));
    clearRecords();
    session->togglePause();
    engine->startHead();
    // The head finishes while paused: no refill happens until the toggle resumes, which then
    // speaks the third sentence.
    engine->finishHead();
    engine->deliverPending();
    EXPECT_EQ(engine->transcript(), "pause");
    session->togglePause();
    EXPECT_EQ(engine->transcript(), "pause resume speak(Gamma three.)");
    EXPECT_EQ(states, (std::vector<SessionState> { SessionState::paused(), SessionState::speaking() }));

    session->pause();
    // Stopping from paused counts as active: state becomes stopped and the generation advances by
    // one.
    session->stop();
    EXPECT_EQ(session->state(), SessionState::stopped());
    EXPECT_EQ(session->generation(), generation + 1);
    session->stop(); // not active any more
    EXPECT_EQ(session->generation(), generation + 1);
    EXPECT_EQ(states.back(), SessionState::stopped());
}

TEST_F(ReadingSessionTest, ResetReturnsToIdleOnlyAfterAReading)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool reported;
    };
    // reset() moves to idle, reporting it, from idle and from the three end states (stopped,
    // completed, failed). Preparing, speaking and paused are left as they are, with no report.
    const Case cases[] = {
        { "idle", [] {}, true },
        { "preparing", [this] { session->beginPreparing(); }, false },
        { "speaking", [this] { read(makePayload({ kThree })); }, false },
        { "paused",
            [this] {
                read(makePayload({ kThree }));
                session->pause();
            },
            false },
        { "stopped",
            [this] {
                read(makePayload({ kThree }));
                session->stop();
            },
            true },
        { "completed",
            [this] {
                read(makePayload({ u"Short." }));
                engine->speakAll();
            },
            true },
        { "failed", [this] { read(makePayload({ u"" })); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(1);
        c.arrange();
        const auto before = session->state();
        states.clear();
        session->reset();
        EXPECT_EQ(
            states, c.reported ? std::vector<SessionState> { SessionState::idle() } : std::vector<SessionState> {});
        EXPECT_EQ(session->state(), c.reported ? SessionState::idle() : before);
        session->stop();
    }
}

TEST_F(ReadingSessionTest, LeadingUtterancesCutOnlyWhatIsAskedFor)
{
    const std::u16string longSentence
        = u"This opening sentence runs on for quite a while, and then it keeps going well "
          u"past the lead limit that we set.";
    const auto payload = makePayload({ u"", u"First.", kThree, longSentence });
    struct Case
    {
        std::int64_t count;
        std::optional<std::int64_t> lead;
        std::vector<std::string> expected;
    };
    // Leading utterances are counted across blocks, skipping blank ones. A count of zero or less
    // gives none, and a count beyond what exists gives them all. The lead limit only cuts the
    // first utterance, so the short "First." stays whole.
    const Case cases[] = {
        { 2, std::nullopt, { "First.", "Alpha one." } },
        { 0, std::nullopt, {} },
        { -1, 80, {} },
        { 4, 80, { "First.", "Alpha one.", "Beta two.", "Gamma three." } },
        { 9, std::nullopt, { "First.", "Alpha one.", "Beta two.", "Gamma three.", Unicode::toUtf8(longSentence) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::string> got;
        for (const auto& text : ReadingSession::leadingUtterances(payload, c.count, c.lead)) {
            got.push_back(Unicode::toUtf8(text));
        }
        EXPECT_EQ(got, c.expected);
    }
    // The lead split falls on the first utterance only.
    const auto led = ReadingSession::leadingUtterances(makePayload({ u" ", longSentence, longSentence }), 3, 80);
    ASSERT_EQ(led.size(), 3u);
    EXPECT_EQ(Unicode::toUtf8(led[0]), "This opening sentence runs on for quite a while,");
    EXPECT_EQ(led[2], longSentence);
    // leadingUtterances is static and leaves the session untouched.
    EXPECT_EQ(session->state(), SessionState::idle());
}

TEST_F(ReadingSessionTest, DestroyingTheSessionClearsTheEnginesDelegate)
{
    // The session sets itself as the engine's delegate on construction.
    EXPECT_EQ(engine->delegate(), session.get());
    read(makePayload({ kThree }));
    engine->startHead();
    session.reset();
    EXPECT_EQ(engine->delegate(), nullptr);
    // The start left pending when the session was destroyed is delivered to no delegate, and
    // deliverPending still counts it.
    EXPECT_EQ(engine->deliverPending(), 1u); // dropped safely
}

// An engine that answers from inside speak(): it starts and finishes each utterance at once.
class ImmediateEngine final : public SpeechSynthesizing
{
public:
    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    // Calls back synchronously from inside speak(): start, progress at the end of the text, and,
    // when finishes is set, finish. The session must follow callbacks that arrive while it is
    // still in speak().
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>&, float) override
    {
        texts.push_back(text);
        m_delegate->speechDidStart(id);
        // Location text.size() with length 0 marks the whole utterance as reached.
        m_delegate->speechWillSpeak(id, { static_cast<std::int64_t>(text.size()), 0 });
        if (finishes) {
            m_delegate->speechDidFinish(id);
        }
    }
    void pause() override { }
    void resume() override { }
    void stopImmediately() override { }

    bool finishes = true;
    std::vector<std::u16string> texts;

private:
    SpeechSynthesizerDelegate* m_delegate = nullptr;
};

TEST(ReadingSessionImmediateEngineTest, AnEngineThatAnswersAtOnceIsFollowed)
{
    ManualClock clock;
    for (const bool finishes : { false, true }) {
        SCOPED_TRACE(finishes);
        auto engine = std::make_shared<ImmediateEngine>();
        engine->finishes = finishes;
        ReadingSession session(engine, 1, clock);
        std::int64_t words = 0;
        int firstSpeech = 0;
        session.setOnListened([&](std::int64_t n, double) { words += n; });
        session.setOnFirstSpeech([&](std::int64_t) { ++firstSpeech; });
        // Each block is three words. With finishes, each finish inside speak leads straight to the
        // next speak, so all 3000 blocks are spoken within start() and 3 × 3000 = 9000 words are
        // reported.
        std::vector<std::u16string> blocks(3000, u"Word and word.");
        const auto generation = session.beginPreparing();
        session.start(makePayload(blocks), generation, false);
        EXPECT_EQ(firstSpeech, 1);
        if (finishes) {
            EXPECT_EQ(engine->texts.size(), 3000u);
            EXPECT_EQ(words, 9000);
            EXPECT_EQ(session.state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));
        } else {
            // Without finishes only the head and one lookahead are handed over; stopping reports
            // the head's three words, since its progress reached the end of its text.
            EXPECT_EQ(engine->texts.size(), 2u);
            EXPECT_EQ(session.currentChunkIndex(), 0);
            session.stop();
            EXPECT_EQ(words, 3); // the head had reached its end
        }
    }
}

} // namespace
