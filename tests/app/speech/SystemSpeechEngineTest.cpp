#include "speech/SystemSpeechEngine.h"

#include "Clock.h"
#include "WaitWithoutEventLoop.h"
#include "audio/FakeAudioOutput.h"
#include "audio/PulseAudioOutput.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/FakeSpeechSynthesizer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// Writes each delegate call as a line: "start A", "word A 4+3", "finish A", "cancel A".
class RecordingDelegate final : public SpeechSynthesizerDelegate
{
public:
    void speechDidStart(const std::string& id) override { events.push_back("start " + id); }
    void speechDidFinish(const std::string& id) override { events.push_back("finish " + id); }
    void speechDidCancel(const std::string& id) override { events.push_back("cancel " + id); }
    void speechWillSpeak(const std::string& id, Utf16Range range) override
    {
        events.push_back("word " + id + " " + std::to_string(range.location) + "+" + std::to_string(range.length));
    }

    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// The engine on the doubles: each word of the fake's rendering is 0.1 s (2400 frames).
class SystemSpeechEngineTest : public ::testing::Test
{
protected:
    static constexpr std::int64_t kWord = 2400;

    void SetUp() override { m_engine.setDelegate(&m_delegate); }

    // Lets due renderings arrive, then plays `frames` in steps of 240 as a device would, with the
    // event loop turning between steps.
    void play(std::int64_t frames)
    {
        m_synth.deliverDue();
        QCoreApplication::processEvents();
        for (std::int64_t played = 0; played < frames; played += 240) {
            m_output.render(std::min<std::int64_t>(240, frames - played));
            QCoreApplication::processEvents();
            m_synth.deliverDue();
        }
    }

    ManualClock m_clock;
    FakeSpeechSynthesizer m_synth { m_clock };
    FakeAudioOutput m_output { m_clock };
    std::vector<std::string> m_preferred;
    SystemSpeechEngine m_engine { m_synth, m_output, [this] { return m_preferred; } };
    RecordingDelegate m_delegate;
};

} // namespace

TEST_F(SystemSpeechEngineTest, ReportsEachEventWhenItsAudioIsHeard)
{
    m_engine.speak("A", u"one two", std::nullopt, 0.5f);
    m_engine.speak("B", u"three", std::nullopt, 0.5f);
    EXPECT_TRUE(m_delegate.events.empty());
    m_synth.deliverDue();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_delegate.events.empty()) << "rendered, not yet heard";

    play(1);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3" }));
    play(kWord - 1);
    EXPECT_EQ(m_delegate.events.size(), 2u);
    play(1);
    EXPECT_EQ(m_delegate.events.back(), "word A 4+3");
    play(kWord + 1);
    EXPECT_EQ(
        m_delegate.events, (Events { "start A", "word A 0+3", "word A 4+3", "finish A", "start B", "word B 0+5" }));
    play(kWord);
    EXPECT_EQ(m_delegate.events.back(), "finish B");
    EXPECT_EQ(m_output.output().size(), static_cast<std::size_t>(3 * kWord));
}

TEST_F(SystemSpeechEngineTest, PassesTheVoiceOnAndClampsTheRate)
{
    m_synth.setVoices({ { "v/en", "English", "en-GB", "Default" }, { "v/fr", "French", "fr-FR", "Default" } }, "v/en");
    struct Case
    {
        std::optional<std::string> voice;
        float rate;
        std::string spokenWith;
        float rateGiven;
    };
    const Case cases[] = {
        { std::string("v/fr"), 0.3f, "v/fr", 0.3f },
        { std::string("v/none"), 5.0f, "v/en", 1.0f },
        { std::nullopt, -1.0f, "v/en", 0.0f },
    };
    int n = 0;
    for (const Case& c : cases)
        m_engine.speak(std::to_string(n++), u"word", c.voice, c.rate);
    ASSERT_EQ(m_synth.requests().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_synth.requests()[i].request.voiceIdentifier, cases[i].voice);
        EXPECT_EQ(m_synth.requests()[i].voice, cases[i].spokenWith);
        EXPECT_EQ(m_synth.requests()[i].request.rate, cases[i].rateGiven);
    }
    play(3 * kWord);
    EXPECT_EQ(m_delegate.events,
        (Events { "start 0", "word 0 0+4", "finish 0", "start 1", "word 1 0+4", "finish 1", "start 2", "word 2 0+4",
            "finish 2" }));
}

TEST_F(SystemSpeechEngineTest, TheWarmUpNeverReachesTheDelegate)
{
    EXPECT_EQ(m_synth.warmUps(), 1);
    EXPECT_EQ(m_output.calls(), (std::vector<std::string> { "start" }));
    EXPECT_TRUE(m_output.isRunning());
    play(10 * kWord);
    EXPECT_TRUE(m_delegate.events.empty());
}

TEST_F(SystemSpeechEngineTest, StopImmediatelyDropsTheSoundingAndTheQueuedWithoutAWord)
{
    m_synth.setRenderSeconds(0.05); // the second utterance is still being rendered
    m_engine.speak("A", u"one two three", std::nullopt, 0.5f);
    m_engine.speak("B", u"four five", std::nullopt, 0.5f);
    m_synth.advance(0.2);
    play(kWord / 2);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3" }));

    m_engine.stopImmediately();
    EXPECT_EQ(m_output.calls().back(), "stopPlayer");
    EXPECT_TRUE(m_synth.requests()[1].cancelled);
    m_synth.advance(1.0);
    play(10 * kWord);
    EXPECT_EQ(m_delegate.events.size(), 2u);

    m_engine.speak("C", u"six", std::nullopt, 0.5f);
    m_synth.advance(1.0);
    play(kWord);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3", "start C", "word C 0+3", "finish C" }));
}

TEST_F(SystemSpeechEngineTest, AnOutputThatBreaksDropsTheUtterancesAndTheNextOneOpensItAgain)
{
    QSignalSpy failed(&m_engine, &SystemSpeechEngine::outputFailed);
    m_engine.speak("A", u"one two three", std::nullopt, 0.5f);
    m_engine.speak("B", u"four five", std::nullopt, 0.5f);
    play(kWord / 2);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3" }));

    m_output.failDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(m_output.calls().back(), "stopPlayer") << "what was queued is not kept for later";
    m_synth.advance(1.0);
    play(10 * kWord);
    EXPECT_EQ(m_delegate.events.size(), 2u) << "nothing of A or B is reported any more";

    const auto starts = [&] { return std::count(m_output.calls().begin(), m_output.calls().end(), "start"); };
    const auto startsBefore = starts();
    m_engine.speak("C", u"six", std::nullopt, 0.5f);
    m_synth.advance(1.0);
    play(kWord);
    EXPECT_EQ(starts(), startsBefore + 1) << "the output is opened afresh";
    EXPECT_EQ(m_delegate.events.back(), "finish C");

    // A break while nothing waits for the output tells nothing; the next utterance reopens it.
    m_output.failDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    m_engine.speak("D", u"seven", std::nullopt, 0.5f);
    m_synth.advance(1.0);
    play(kWord);
    EXPECT_EQ(m_delegate.events.back(), "finish D");
}

TEST_F(SystemSpeechEngineTest, PausesAtTheNextWordAndResumesThere)
{
    m_engine.speak("A", u"one two three", std::nullopt, 0.5f);
    play(kWord / 2);
    m_engine.pause();
    play(kWord);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3" }));
    EXPECT_FALSE(m_output.isPlaying());
    EXPECT_EQ(m_output.calls().back(), "pause");
    // The output stopped at the second word's first frame, give or take one step of the device.
    EXPECT_GE(m_output.output().size(), static_cast<std::size_t>(kWord + 1));
    EXPECT_LT(m_output.output().size(), static_cast<std::size_t>(kWord + 1 + 240));

    m_engine.resume();
    EXPECT_EQ(m_delegate.events.back(), "word A 4+3");
    EXPECT_TRUE(m_output.isPlaying());
    play(2 * kWord);
    EXPECT_EQ(m_delegate.events.back(), "finish A");
}

TEST_F(SystemSpeechEngineTest, AResumeBeforeTheNextWordCancelsThePause)
{
    m_engine.speak("A", u"one two", std::nullopt, 0.5f);
    play(kWord / 2);
    m_engine.pause();
    m_engine.resume();
    play(2 * kWord);
    EXPECT_EQ(m_delegate.events.back(), "finish A");
    EXPECT_EQ(std::count(m_output.calls().begin(), m_output.calls().end(), "pause"), 0);
}

TEST_F(SystemSpeechEngineTest, StopImmediatelyEndsAPause)
{
    m_engine.speak("A", u"one two", std::nullopt, 0.5f);
    play(kWord / 2);
    m_engine.pause();
    play(kWord);
    m_engine.stopImmediately();
    m_engine.speak("B", u"three", std::nullopt, 0.5f);
    play(kWord);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3", "start B", "word B 0+5", "finish B" }));
}

TEST_F(SystemSpeechEngineTest, ListsVoicesOfThePreferredLanguageFirst)
{
    m_synth.setVoices({ { "v1", "Zed", "en-US", "Default" }, { "v2", "Amy", "fr-FR", "Default" },
                          { "v3", "Bob", "fr-CA", "Default" }, { "v4", "Cat", "de-DE", "Default" },
                          { "v5", "Abe", "en-GB", "Default" }, { "v6", "Amy", "fr-CA", "Enhanced" } },
        "v1");
    const auto ids = [&] {
        std::string out;
        for (const VoiceInfo& voice : m_engine.availableVoices())
            out += voice.id + " ";
        return out;
    };
    m_preferred = { "fr-CA", "en-US" };
    EXPECT_EQ(ids(), "v6 v3 v2 v4 v5 v1 ");
    m_preferred = {};
    EXPECT_EQ(ids(), "v5 v1 v4 v6 v3 v2 ");
}

TEST_F(SystemSpeechEngineTest, PassesOnThatTheVoicesChanged)
{
    QSignalSpy changed(&m_engine, &SystemSpeechEngine::voicesChanged);
    m_synth.announceVoicesChanged();
    EXPECT_EQ(changed.count(), 1);
}

TEST(SystemSpeechEngineWithEspeakTest, ReportsWordsAsUtf16RangesInOrder)
{
    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    ManualClock clock;
    FakeAudioOutput output(clock);
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    SystemSpeechEngine engine(synth, output, [] { return std::vector<std::string> { "en-US" }; });
    RecordingDelegate delegate;
    engine.setDelegate(&delegate);
    // An unknown voice speaks with the default one.
    engine.speak("A", u"h\u00e9llo \U0001F600 w\u00f6rld", std::string("no/such-voice"), 0.5f);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !delegate.events.empty() && delegate.events.back() == "finish A"; }, 10000));
    EXPECT_EQ(
        delegate.events, (Events { "start A", "word A 0+5", "word A 6+2", "word A 8+1", "word A 9+5", "finish A" }));
    EXPECT_GT(output.output().size(), 24000u / 2);
}

TEST(SystemSpeechEngineWithEspeakTest, AnUtteranceFinishesThroughTheNullSink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("PULSE_SERVER", "unix:" + dir.filePath("no-server").toUtf8()); // no sound server
    EspeakSynthesizer synth([] { return std::vector<std::string> {}; });
    SteadyClock clock;
    PulseAudioOutput output(clock);
    SystemSpeechEngine engine(synth, output, [] { return std::vector<std::string> {}; });
    ASSERT_FALSE(output.hasDevice());
    RecordingDelegate delegate;
    engine.setDelegate(&delegate);
    engine.speak("A", u"Hi.", std::nullopt, 1.0f);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !delegate.events.empty() && delegate.events.back() == "finish A"; }, 10000));
    EXPECT_EQ(delegate.events, (Events { "start A", "word A 0+2", "finish A" }));
    EXPECT_GT(output.playedSeconds(), 0.1);
}

namespace {

// The engine on espeak-ng and a fake output that plays only when told, for what happens while the
// main thread does not run its event loop.
class SystemSpeechEngineBusyMainThreadTest : public ::testing::Test
{
protected:
    static constexpr char16_t kLongUtterance[] = u"Reading aloud starts at the pointed word and goes on through "
                                                 u"the whole paragraph, one sentence after another, to its end.";

    void SetUp() override { m_engine.setDelegate(&m_delegate); }

    // Plays everything, with the event loop turning, until the utterance `id` has finished.
    bool playUntilFinished(const std::string& id)
    {
        return QTest::qWaitFor(
            [&] {
                m_output.renderAll();
                return !m_delegate.events.empty() && m_delegate.events.back() == "finish " + id;
            },
            10000);
    }

    EspeakSynthesizer m_synth { [] { return std::vector<std::string> { "en-US" }; } };
    ManualClock m_clock;
    FakeAudioOutput m_output { m_clock };
    SystemSpeechEngine m_engine { m_synth, m_output, [] { return std::vector<std::string> { "en-US" }; } };
    RecordingDelegate m_delegate;
};

} // namespace

// The first audio reaches the output while the main thread does not run its event loop; the events
// still come with their audio once it does.
TEST_F(SystemSpeechEngineBusyMainThreadTest, TheFirstAudioReachesTheOutput)
{
    m_engine.speak("A", u"one two three", std::nullopt, 0.5f);
    ASSERT_TRUE(test::waitWithoutEventLoop([&] { return m_output.hasAudio(); }));
    EXPECT_TRUE(m_output.isPlaying());
    EXPECT_GT(m_output.renderAll(), 0);
    EXPECT_TRUE(m_delegate.events.empty()); // posted, not run from inside the worker

    ASSERT_TRUE(playUntilFinished("A"));
    EXPECT_EQ(m_delegate.events, (Events { "start A", "word A 0+3", "word A 4+3", "word A 8+5", "finish A" }));
}

// A stop while the worker hands an utterance's audio over wins: nothing of it stays queued or comes
// later, and none of its events arrive. The stop lands at a different point of the rendering each
// round.
TEST_F(SystemSpeechEngineBusyMainThreadTest, AStopWhileTheAudioIsHandedOverLeavesNothingOfIt)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = m_output.inputCount();
        m_engine.speak("A" + std::to_string(round), kLongUtterance, std::nullopt, 0.5f);
        ASSERT_TRUE(test::waitWithoutEventLoop(
            [&] { return m_output.inputCount() > before + static_cast<std::size_t>(round); }));
        m_engine.stopImmediately();
        EXPECT_FALSE(m_output.hasAudio());
        const std::size_t handedOver = m_output.inputCount();

        // Whatever the worker still renders of it goes nowhere.
        bool idle = false;
        QObject context;
        m_synth.render(
            { u" ", std::nullopt, 0.5f }, &context, [&](SynthesisChunk chunk) { idle = idle || chunk.isLast; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_output.inputCount(), handedOver);
        EXPECT_FALSE(m_output.hasAudio());
        EXPECT_TRUE(m_delegate.events.empty());
    }

    // The next utterance plays from its start.
    m_engine.speak("B", u"one", std::nullopt, 0.5f);
    ASSERT_TRUE(playUntilFinished("B"));
    EXPECT_EQ(m_delegate.events, (Events { "start B", "word B 0+3", "finish B" }));
}

namespace {

// One paragraph in each of the languages below, long enough for the detector to be sure.
const std::u16string kEnglish = u"My name is John and I have lived in London for ten years.";
const std::u16string kFrench = u"Je m'appelle Marie et j'habite à Paris depuis dix ans.";
const std::u16string kGerman = u"Ich heiße Anna und wohne seit zehn Jahren in Berlin.";
const std::u16string kHebrew = u"שלום, קוראים לי דוד ואני גר בירושלים כבר עשר שנים.";
const std::u16string kArabic = u"اسمي أحمد وأعيش في القاهرة منذ عشر سنوات.";
const std::u16string kRussian = u"Меня зовут Иван, и я живу в Москве уже десять лет.";
const std::u16string kGreek = u"Με λένε Γιώργο και μένω στην Αθήνα εδώ και δέκα χρόνια.";

std::vector<VoiceInfo> installedVoices()
{
    return { { "gmw/en", "English", "en", "Default" }, { "gmw/en-GB", "English (Great Britain)", "en-GB", "Default" },
        { "roa/fr", "French", "fr", "Default" }, { "gmw/de", "German", "de", "Default" },
        { "sem/he", "Hebrew", "he", "Default" }, { "sem/ar", "Arabic", "ar", "Default" },
        { "zle/ru", "Russian", "ru", "Default" }, { "grk/el", "Greek", "el", "Default" } };
}

std::u16string blanks(const std::u16string& text)
{
    return std::u16string(text.size(), u' ');
}

} // namespace

// Which voice speaks each paragraph, and what it is given, with the English voice of Great Britain
// chosen unless a case says otherwise. Each case is a reading of its own.
TEST_F(SystemSpeechEngineTest, EachParagraphIsSpokenByAVoiceOfItsLanguage)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::string chosen;
        OtherLanguages mode;
        std::string spokenWith;
        bool silent = false; // handed over as spaces only
    };
    using enum OtherLanguages;
    const Case cases[] = {
        { "English keeps the chosen voice", kEnglish, "gmw/en-GB", MatchingVoice, "gmw/en-GB" },
        { "French", kFrench, "gmw/en-GB", MatchingVoice, "roa/fr" },
        { "German", kGerman, "gmw/en-GB", MatchingVoice, "gmw/de" },
        { "Hebrew", kHebrew, "gmw/en-GB", MatchingVoice, "sem/he" },
        { "Arabic", kArabic, "gmw/en-GB", MatchingVoice, "sem/ar" },
        { "Russian", kRussian, "gmw/en-GB", MatchingVoice, "zle/ru" },
        { "Greek", kGreek, "gmw/en-GB", MatchingVoice, "grk/el" },
        { "French keeps a chosen French voice", kFrench, "roa/fr", MatchingVoice, "roa/fr" },
        { "English under a French voice", kEnglish, "roa/fr", MatchingVoice, "gmw/en" },
        { "a short Latin line keeps the chosen voice", u"Guten Tag", "gmw/en-GB", MatchingVoice, "gmw/en-GB" },
        { "a short Hebrew line still switches", u"שלום", "gmw/en-GB", MatchingVoice, "sem/he" },
        { "a short Russian line still switches", u"Доброе утро", "gmw/en-GB", MatchingVoice, "zle/ru" },
        { "off: French keeps the chosen voice", kFrench, "gmw/en-GB", ChosenVoice, "gmw/en-GB" },
        { "off: German keeps the chosen voice", kGerman, "gmw/en-GB", ChosenVoice, "gmw/en-GB" },
        { "off: Hebrew is never spelled", kHebrew, "gmw/en-GB", ChosenVoice, "gmw/en-GB", true },
        { "off: Arabic is never spelled", kArabic, "gmw/en-GB", ChosenVoice, "gmw/en-GB", true },
        { "off: Russian is never spelled", kRussian, "gmw/en-GB", ChosenVoice, "gmw/en-GB", true },
        { "off: Greek is never spelled", kGreek, "gmw/en-GB", ChosenVoice, "gmw/en-GB", true },
        { "off: a Hebrew voice reads its own", kHebrew, "sem/he", ChosenVoice, "sem/he" },
    };
    m_synth.setVoices(installedVoices(), "gmw/en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.setOtherLanguages(c.mode);
        m_engine.stopImmediately();
        m_engine.speak("A", c.text, c.chosen, 0.5f);
        const FakeSpeechSynthesizer::Request& request = m_synth.requests().back();
        EXPECT_EQ(request.voice, c.spokenWith);
        EXPECT_EQ(request.request.text, c.silent ? blanks(c.text) : c.text);
    }
}

TEST_F(SystemSpeechEngineTest, WithoutAVoiceForItsScriptATextIsLeftSilentAndTheReadingGoesOn)
{
    std::vector<VoiceInfo> voices = installedVoices();
    std::erase_if(voices, [](const VoiceInfo& v) { return v.language == "he"; });
    m_synth.setVoices(voices, "gmw/en");
    m_engine.speak("A", kHebrew, std::string("gmw/en-GB"), 0.5f);
    m_engine.speak("B", u"Then more", std::string("gmw/en-GB"), 0.5f);
    ASSERT_EQ(m_synth.requests().size(), 2u);
    EXPECT_EQ(m_synth.requests()[0].voice, "gmw/en-GB");
    EXPECT_EQ(m_synth.requests()[0].request.text, blanks(kHebrew));
    play(2 * kWord);
    EXPECT_EQ(m_delegate.events, (Events { "start A", "finish A", "start B", "word B 0+4", "word B 5+4", "finish B" }));
}

// Letters of a script the speaking voice cannot read are spaces, one per unit, so the words after
// them are reported where they stand in the text given.
TEST_F(SystemSpeechEngineTest, WordsAfterLettersLeftOutKeepTheirPlace)
{
    m_synth.setVoices(installedVoices(), "gmw/en");
    const std::u16string text = u"the word \u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD means peace \U0001D400 too";
    m_engine.speak("A", text, std::string("gmw/en-GB"), 0.5f);
    ASSERT_EQ(m_synth.requests().size(), 1u);
    EXPECT_EQ(m_synth.requests()[0].voice, "gmw/en-GB");
    EXPECT_EQ(m_synth.requests()[0].request.text, u"the word         means peace \U0001D400 too");
    play(6 * kWord);
    EXPECT_EQ(m_delegate.events,
        (Events { "start A", "word A 0+3", "word A 4+4", "word A 17+5", "word A 23+5", "word A 29+2", "word A 32+3",
            "finish A" }));
}

// Utterances told of no paragraph are each a paragraph of their own: a voice switched to stays for
// the short lines after it, which the detector cannot be sure of, and the chosen voice returns for a
// short line in no particular language.
TEST_F(SystemSpeechEngineTest, AParagraphsShortSentencesStayWithItsVoice)
{
    m_synth.setVoices(installedVoices(), "gmw/en");
    const std::u16string lines[] = { kFrench, u"Oui, merci.", u"2024.", u"Chapter two", kGerman, u"Das ist gut." };
    for (const std::u16string& line : lines)
        m_engine.speak("A", line, std::string("gmw/en-GB"), 0.5f);
    std::vector<std::string> spokenWith;
    for (const auto& request : m_synth.requests())
        spokenWith.push_back(request.voice);
    EXPECT_EQ(spokenWith, (std::vector<std::string> { "roa/fr", "roa/fr", "roa/fr", "gmw/en-GB", "gmw/de", "gmw/de" }));

    // A new reading starts from the chosen voice.
    m_engine.stopImmediately();
    m_engine.speak("B", u"Oui, merci.", std::string("gmw/en-GB"), 0.5f);
    EXPECT_EQ(m_synth.requests().back().voice, "gmw/en-GB");
}

namespace {

struct ParagraphCase
{
    const char* name;
    std::vector<std::u16string> sentences;
    std::vector<std::string> spokenWith; // one voice per sentence
};

std::u16string joined(const std::vector<std::u16string>& sentences)
{
    std::u16string text;
    for (const std::u16string& sentence : sentences)
        text += (text.empty() ? u"" : u" ") + sentence;
    return text;
}

} // namespace

// Each paragraph's voice is picked once from all of its text, with the English voice of Great
// Britain chosen: its short sentences, names and figures, which alone would go to the chosen voice,
// stay with it, and a quotation in another language does not switch voices in mid-paragraph. Only a
// sentence in a script the paragraph's voice cannot speak gets a voice of its own.
TEST_F(SystemSpeechEngineTest, AParagraphKeepsOneVoiceAcrossItsSentences)
{
    const std::string gb = "gmw/en-GB";
    const ParagraphCase cases[] = {
        { "French", { kFrench, u"Radio, taxi, hôtel.", u"2024 !" }, { "roa/fr", "roa/fr", "roa/fr" } },
        { "German", { kGerman, u"Hotel Adlon, Berlin.", u"Ja." }, { "gmw/de", "gmw/de", "gmw/de" } },
        { "Russian", { kRussian, u"Wikipedia, 2024.", u"Да." }, { "zle/ru", "zle/ru", "zle/ru" } },
        { "Greek", { kGreek, u"Hotel Grande Bretagne.", u"Ναι." }, { "grk/el", "grk/el", "grk/el" } },
        { "Arabic", { kArabic, u"Radio, 2024.", u"نعم." }, { "sem/ar", "sem/ar", "sem/ar" } },
        { "Hebrew", { kHebrew, u"2024.", u"כן." }, { "sem/he", "sem/he", "sem/he" } },
        { "English with a French quotation",
            { kEnglish, u"« Je ne regrette rien de tout cela », dit-elle toujours.", u"Then she left." },
            { gb, gb, gb } },
        { "French with an English quotation",
            { kFrench, u"« Thank you very much for everything », a-t-il dit en souriant.",
                u"Puis il est parti vers la gare sans se retourner une seule fois." },
            { "roa/fr", "roa/fr", "roa/fr" } },
        { "English with a Hebrew sentence", { kEnglish, u"שלום לכולם וברוכים הבאים.", u"Then she left." },
            { gb, "sem/he", gb } },
        { "Hebrew with a Latin name, which the Hebrew voice would spell", { kHebrew, u"Microsoft Windows.", u"כן." },
            { "sem/he", gb, "sem/he" } },
    };
    m_synth.setVoices(installedVoices(), "gmw/en");
    for (const ParagraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.stopImmediately();
        const std::size_t before = m_synth.requests().size();
        m_engine.beginParagraph(joined(c.sentences));
        for (const std::u16string& sentence : c.sentences)
            m_engine.speak("A", sentence, gb, 0.5f);
        std::vector<std::string> spokenWith;
        for (std::size_t i = before; i < m_synth.requests().size(); ++i) {
            spokenWith.push_back(m_synth.requests()[i].voice);
            // Nothing any voice would spell: every letter goes to a voice of its script.
            EXPECT_EQ(m_synth.requests()[i].request.text, c.sentences[i - before]);
        }
        EXPECT_EQ(spokenWith, c.spokenWith);
    }
}

// The voice changes from one paragraph to the next, and a short paragraph after one in another
// language keeps that language when the detector leans its way.
TEST_F(SystemSpeechEngineTest, TheVoiceChangesBetweenParagraphs)
{
    m_synth.setVoices(installedVoices(), "gmw/en");
    const std::vector<std::vector<std::u16string>> paragraphs = { { kEnglish, u"It rains." }, { kFrench, u"Il pleut." },
        { u"Oui, merci." }, { kGerman, u"Es regnet." }, { kEnglish } };
    for (const auto& paragraph : paragraphs) {
        m_engine.beginParagraph(joined(paragraph));
        for (const std::u16string& sentence : paragraph)
            m_engine.speak("A", sentence, std::string("gmw/en-GB"), 0.5f);
    }
    std::vector<std::string> spokenWith;
    for (const auto& request : m_synth.requests())
        spokenWith.push_back(request.voice);
    EXPECT_EQ(spokenWith,
        (std::vector<std::string> {
            "gmw/en-GB", "gmw/en-GB", "roa/fr", "roa/fr", "roa/fr", "gmw/de", "gmw/de", "gmw/en-GB" }));
}

TEST_F(SystemSpeechEngineTest, AVoicesOwnSampleIsHandedOverAsGiven)
{
    m_synth.setVoices(installedVoices(), "gmw/en");
    m_engine.setOtherLanguages(OtherLanguages::AsGiven);
    m_engine.speak("A", kEnglish, std::string("sem/he"), 0.5f);
    EXPECT_EQ(m_synth.requests().back().voice, "sem/he");
    EXPECT_EQ(m_synth.requests().back().request.text, kEnglish);
}

namespace {

struct Spoken
{
    std::size_t frames = 0; // played
    std::vector<std::int64_t> words; // where each reported word begins
};

// Speaks an English line, then `text`, through the real synthesizer; what is heard of `text`.
Spoken speakWithEspeak(const std::u16string& text, const std::string& voice, OtherLanguages mode)
{
    EspeakSynthesizer synth([] { return std::vector<std::string> { "en" }; });
    ManualClock clock;
    FakeAudioOutput output(clock);
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    SystemSpeechEngine engine(synth, output, [] { return std::vector<std::string> { "en" }; });
    engine.setOtherLanguages(mode);
    RecordingDelegate delegate;
    engine.setDelegate(&delegate);
    const auto finished = [&](const std::string& id) {
        return QTest::qWaitFor(
            [&] { return !delegate.events.empty() && delegate.events.back() == "finish " + id; }, 60000);
    };
    engine.speak("A", u"Hello there.", "gmw/en", 0.5f);
    EXPECT_TRUE(finished("A"));
    const std::size_t before = output.output().size();
    engine.speak("B", text, voice, 0.5f);
    EXPECT_TRUE(finished("B"));
    Spoken spoken { output.output().size() - before, {} };
    for (const std::string& event : delegate.events) {
        if (event.starts_with("word B "))
            spoken.words.push_back(std::stoll(event.substr(7)));
    }
    return spoken;
}

// Where each space-separated word of a text begins, in UTF-16 units.
std::vector<std::int64_t> wordStarts(std::u16string_view text)
{
    std::vector<std::int64_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u' ' && (i == 0 || text[i - 1] == u' '))
            starts.push_back(static_cast<std::int64_t>(i));
    }
    return starts;
}

} // namespace

// Under the English voice a Hebrew line was spelled letter by letter, six times as long as the
// Hebrew voice takes for it; switched, it takes about as long, and its words are reported where
// they stand.
TEST(SystemSpeechEngineWithEspeakTest, AHebrewLineTakesAboutAsLongAsTheHebrewVoiceTakes)
{
    const Spoken hebrew = speakWithEspeak(kHebrew, "sem/he", OtherLanguages::AsGiven);
    const Spoken switched = speakWithEspeak(kHebrew, "gmw/en", OtherLanguages::MatchingVoice);
    ASSERT_GT(hebrew.frames, 24000u);
    EXPECT_GT(switched.frames, hebrew.frames * 2 / 3);
    EXPECT_LT(switched.frames, hebrew.frames * 3 / 2);
    // espeak-ng may add a mark at a comma; every word is reported at its start, inside the text.
    for (const std::int64_t start : wordStarts(kHebrew)) {
        EXPECT_NE(std::find(switched.words.begin(), switched.words.end(), start), switched.words.end()) << start;
    }
    for (const std::int64_t location : switched.words) {
        EXPECT_LT(location, static_cast<std::int64_t>(kHebrew.size()));
    }
}
