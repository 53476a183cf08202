#include "speech/SystemSpeechEngine.h"

#include "Clock.h"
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
