/*
 * Tests the espeak-ng synthesizer against the installed engine: word positions turned into UTF-16
 * ranges, voice listing and the default voice, the rate scale, fallback for unknown voices, markup
 * read literally, cancelling, delivery while the main thread is busy or on a worker, a watched
 * voice folder and a second synthesizer in one process. renderNow drives most tests: its handler
 * adds every chunk to one Rendering, and it runs the event loop for up to ten seconds until the
 * last chunk arrives. The fixture's synthesizer reads m_preferred through a lambda at each use, so
 * a test changes the preferred languages by assigning that vector.
 */
#include "speech/EspeakSynthesizer.h"

#include "WaitWithoutEventLoop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace sayloft;

namespace {

// What a rendering's chunks add up to: samples and words appended in order, the rate of the latest
// chunk, how many chunks came and whether the last one did.
struct Rendering
{
    std::vector<float> samples;
    int sampleRate = 0;
    std::vector<WordMark> words;
    int chunks = 0;
    bool ended = false;
};

// Renders and waits (bounded) for the last chunk.
Rendering renderNow(SpeechSynthesizer& synth, SynthesisRequest request)
{
    // The handler keeps its own share of the result, so it never refers to this stack frame.
    auto rendering = std::make_shared<Rendering>();
    // Chunks are tied to this local context, which is destroyed on return; anything of the
    // rendering still undelivered then is dropped, as NothingReachesAHandlerWhoseContextIsGone
    // checks.
    QObject context;
    synth.render(std::move(request), &context, [rendering](SynthesisChunk chunk) {
        ++rendering->chunks;
        rendering->sampleRate = chunk.audio.sampleRate;
        rendering->samples.insert(rendering->samples.end(), chunk.audio.samples.begin(), chunk.audio.samples.end());
        rendering->words.insert(rendering->words.end(), chunk.words.begin(), chunk.words.end());
        rendering->ended = rendering->ended || chunk.isLast;
    });
    // qWaitFor processes events while it waits, which is how chunks reach the handler on this
    // thread; on a timeout the failure is recorded and the partial rendering is still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rendering->ended; }, 10000));
    return *rendering;
}

// Only each word's starting UTF-16 offset, so word lists from different renderings compare without
// their frames.
std::vector<std::int64_t> locations(const std::vector<WordMark>& words)
{
    std::vector<std::int64_t> out;
    for (const WordMark& word : words)
        out.push_back(word.range.location);
    return out;
}

class EspeakSynthesizerTest : public ::testing::Test
{
protected:
    std::vector<std::string> m_preferred;
    // Declared after m_preferred, so that vector exists when the lambda is captured; the lambda
    // reads its current value every time it is called.
    EspeakSynthesizer m_synth { [this] { return m_preferred; } };
};

} // namespace

TEST_F(EspeakSynthesizerTest, WordPositionsBecomeUtf16RangesInsideTheText)
{
    ASSERT_TRUE(m_synth.isAvailable());
    const std::u16string text = u"h\u00e9llo \U0001F600 w\u00f6rld";
    // The emoji is code point 7 but takes units 6 and 7, so code point n maps to unit n - 1 before
    // it and to unit n after it: 8 and 9 stay 8 and 9.
    const Rendering rendering = renderNow(m_synth, { text, std::nullopt, 0.5f });
    // espeak-ng counts code points from 1: 1, 7, 8 and 9 here.
    EXPECT_EQ(locations(rendering.words), (std::vector<std::int64_t> { 0, 6, 8, 9 }));
    // Frames must never go down from one word to the next, and each must fall inside the audio; no
    // range may begin or end on the second half of a surrogate pair.
    std::int64_t previousFrame = 0;
    for (const WordMark& word : rendering.words) {
        EXPECT_GE(word.range.location, 0);
        EXPECT_LE(word.range.end(), UTF16Text::length(text));
        EXPECT_FALSE(UTF16Text::isTrailSurrogate(text[static_cast<std::size_t>(word.range.location)]));
        if (word.range.end() < UTF16Text::length(text)) {
            EXPECT_FALSE(UTF16Text::isTrailSurrogate(text[static_cast<std::size_t>(word.range.end())]));
        }
        EXPECT_GE(word.frame, previousFrame);
        EXPECT_LT(word.frame, static_cast<std::int64_t>(rendering.samples.size()));
        previousFrame = word.frame;
    }
    // The engine renders at 22050 Hz, and the text must give more than half a second of audio.
    EXPECT_EQ(rendering.sampleRate, 22050);
    EXPECT_GT(rendering.samples.size(), 22050u / 2);
}

TEST_F(EspeakSynthesizerTest, ListsVoicesWithTheirFirstLanguageInConventionalCasing)
{
    const std::vector<VoiceInfo> voices = m_synth.voices();
    const auto has
        = [&](const VoiceInfo& voice) { return std::find(voices.begin(), voices.end(), voice) != voices.end(); };
    // Voices are compared whole: identifier, name, language in conventional casing and quality.
    EXPECT_TRUE(has({ "gmw/en-US", "English (America)", "en-US", "Default" }));
    EXPECT_TRUE(has({ "gmw/en-GB-scotland", "English (Scotland)", "en-GB-scotland", "Default" }));
    EXPECT_TRUE(std::all_of(voices.begin(), voices.end(), [](const VoiceInfo& v) { return v.quality == "Default"; }));
}

TEST_F(EspeakSynthesizerTest, TheDefaultVoiceFollowsThePreferredLanguage)
{
    struct Case
    {
        std::vector<std::string> preferred;
        std::string voice;
    };
    // With no preference the voice is gmw/en. The first preference's language wins over an exact
    // match further down the list: fr-CA has no voice of its own but still picks roa/fr over
    // en-US. An unknown xx-QQ is passed over for de-AT's language.
    const Case cases[] = {
        { {}, "gmw/en" },
        { { "en-US" }, "gmw/en-US" },
        { { "fr-CA", "en-US" }, "roa/fr" },
        { { "xx-QQ", "de-AT" }, "gmw/de" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        m_preferred = c.preferred;
        EXPECT_EQ(m_synth.defaultVoiceId(), c.voice);
    }
}

TEST(EspeakSynthesizerDefaultVoiceTest, PicksTheWholeLanguageThenTheMainVoiceOfItsLanguage)
{
    const std::vector<VoiceInfo> voices = {
        { "x/fr-BE", "French (Belgium)", "fr-BE", "Default" },
        { "x/fr", "French", "fr-FR", "Default" },
        { "x/pt-BR", "Portuguese (Brazil)", "pt-BR", "Default" },
        { "x/en", "English", "en-GB", "Default" },
    };
    // Case does not matter: fr-be picks x/fr-BE. fr-CA picks x/fr rather than x/fr-BE. pt-PT falls
    // to the only Portuguese voice. ja-JP, with no Japanese voice, takes x/en. With only pt-BR
    // listed it takes pt-BR. An empty list gives an empty identifier.
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice(voices, { "fr-be" }), "x/fr-BE");
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice(voices, { "fr-CA" }), "x/fr");
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice(voices, { "pt-PT" }), "x/pt-BR");
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice(voices, { "ja-JP" }), "x/en");
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice({ voices[2] }, { "ja-JP" }), "x/pt-BR");
    EXPECT_EQ(EspeakSynthesizer::pickDefaultVoice({}, { "en" }), "");
}

TEST(EspeakSynthesizerRateTest, MapsTheRateScaleToWordsPerMinute)
{
    // The scale runs from 80 words per minute at 0 through 175 at 0.5 to 450 at 1, climbing faster
    // above the middle, as the rows from 0.55 to 0.72 show. Values below 0 or above 1 are held at
    // the ends, and NaN gives the middle value 175.
    const std::pair<float, int> cases[] = {
        { 0.0f, 80 },
        { 0.15f, 115 },
        { 0.30f, 149 },
        { 0.50f, 175 },
        { 0.55f, 201 },
        { 0.60f, 228 },
        { 0.65f, 262 },
        { 0.72f, 306 },
        { 1.0f, 450 },
        { -1.0f, 80 },
        { 5.0f, 450 },
        { std::nanf(""), 175 },
    };
    for (const auto& [rate, wordsPerMinute] : cases)
        EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(rate), wordsPerMinute) << rate;
}

TEST_F(EspeakSynthesizerTest, AVoiceNotInItsListSpeaksWithTheDefaultVoice)
{
    // espeak-ng varies its output a little from one rendering to the next, but a number read in
    // English takes far longer than in French.
    const auto seconds = [&](std::optional<std::string> voice) {
        // Duration in seconds is the sample count over the sample rate.
        const Rendering rendering = renderNow(m_synth, { u"1234567", std::move(voice), 0.5f });
        return static_cast<double>(rendering.samples.size()) / rendering.sampleRate;
    };
    const double english = seconds(std::nullopt);
    // French must come out at least a fifth shorter than the default reading, which shows the
    // voice is really applied.
    EXPECT_LT(seconds(std::string("roa/fr")), english * 0.8);
    // Identifiers outside the list, file paths among them, never reach espeak-ng.
    for (const std::string voice : { "no/such-voice", "../../../../etc/passwd", "fr" }) {
        SCOPED_TRACE(voice);
        EXPECT_NEAR(seconds(voice), english, english * 0.01);
    }
}

TEST_F(EspeakSynthesizerTest, MarkupAndPhonemeBracketsAreReadAsPlainCharacters)
{
    struct Case
    {
        std::u16string text;
        std::int64_t markupEnd; // the markup covers [0, markupEnd)
    };
    // 23 is the length of the opening tag <audio src="chime.wav">, and 10 is the length of the
    // eight characters and two closing brackets of [[h@l'oU]].
    const Case cases[] = {
        { u"<audio src=\"chime.wav\">alert</audio> done", 23 },
        { u"[[h@l'oU]] done", 10 },
    };
    for (const Case& c : cases) {
        const Rendering rendering = renderNow(m_synth, { c.text, std::nullopt, 0.5f });
        // As markup or phonemes nothing inside would be read as words of the text.
        const auto inside = std::count_if(rendering.words.begin(), rendering.words.end(),
            [&](const WordMark& word) { return word.range.location > 0 && word.range.location < c.markupEnd; });
        EXPECT_GE(inside, 2) << rendering.words.size();
    }
}

TEST_F(EspeakSynthesizerTest, ACancelledRenderingDeliversNothingMoreAndTheNextOneRuns)
{
    std::u16string longText;
    // Forty sentences make the rendering span many chunks, so a cancel from the first chunk still
    // has audio left to stop.
    for (int i = 0; i < 40; ++i)
        longText += u"This sentence is long enough to need many chunks of audio. ";
    int chunks = 0;
    QObject context;
    // Chunks reach the handler through this thread's event loop, which first runs inside renderNow
    // below, so id is assigned by the time the handler reads it.
    SpeechSynthesizer::RenderId id = 0;
    id = m_synth.render({ longText, std::nullopt, 0.5f }, &context, [&](SynthesisChunk) {
        ++chunks;
        m_synth.cancel(id);
    });
    // The next rendering ending shows the cancelled one holds nothing up. One chunk in all shows
    // that a cancel issued from inside the handler stops delivery at once.
    const Rendering next = renderNow(m_synth, { u"Next.", std::nullopt, 0.5f });
    EXPECT_TRUE(next.ended);
    EXPECT_EQ(chunks, 1);
}

TEST_F(EspeakSynthesizerTest, ChunksRenderedWhileTheMainThreadIsBusyArriveJoinedWithNothingLost)
{
    std::u16string text;
    for (int i = 0; i < 6; ++i)
        text += u"Every word of this sentence keeps its place in the audio. ";
    // A reference rendering, delivered while the event loop runs, to compare the late one with.
    const Rendering prompt = renderNow(m_synth, { text, std::nullopt, 0.5f });

    auto late = std::make_shared<Rendering>();
    QObject context;
    m_synth.render({ text, std::nullopt, 0.5f }, &context, [late](SynthesisChunk chunk) {
        ++late->chunks;
        late->sampleRate = chunk.audio.sampleRate;
        late->samples.insert(late->samples.end(), chunk.audio.samples.begin(), chunk.audio.samples.end());
        late->words.insert(late->words.end(), chunk.words.begin(), chunk.words.end());
        late->ended = late->ended || chunk.isLast;
    });
    // The main thread takes no event meanwhile, as while it lays out a window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late->ended; }, 10000));
    // espeak-ng's timing differs a little from one rendering to the next; every word and nearly
    // every sample must be there, each word inside the audio.
    EXPECT_EQ(locations(late->words), locations(prompt.words));
    EXPECT_NEAR(static_cast<double>(late->samples.size()), static_cast<double>(prompt.samples.size()),
        0.02 * static_cast<double>(prompt.samples.size()));
    for (std::size_t i = 0; i < late->words.size(); ++i) {
        // 2205 frames is a tenth of a second at 22050 Hz.
        EXPECT_NEAR(static_cast<double>(late->words[i].frame), static_cast<double>(prompt.words[i].frame), 2205.0);
        EXPECT_LT(late->words[i].frame, static_cast<std::int64_t>(late->samples.size()));
    }
    EXPECT_EQ(late->sampleRate, prompt.sampleRate);
}

// A rendering on the worker hands each chunk over on the synthesizer's thread, as it is rendered,
// with the same words and nearly the same audio as one delivered to the main thread; a cancel
// returns only once no chunk is being handed over, and none comes after it.
TEST_F(EspeakSynthesizerTest, ARenderingOnTheWorkerHandsItsChunksOverThereUntilCancelled)
{
    std::u16string text;
    for (int i = 0; i < 6; ++i)
        text += u"Every word of this sentence keeps its place in the audio. ";
    const Rendering prompt = renderNow(m_synth, { text, std::nullopt, 0.5f });

    // The handler runs off this thread while this thread polls, so every read and write of the
    // rendering goes through the mutex.
    struct Shared
    {
        std::mutex mutex;
        Rendering rendering;
        bool onMainThread = false;
    };
    auto shared = std::make_shared<Shared>();
    const std::thread::id mainThread = std::this_thread::get_id();
    const auto handler = [shared, mainThread](SynthesisChunk chunk) {
        std::lock_guard lock(shared->mutex);
        Rendering& r = shared->rendering;
        // Sticky: once any chunk is handled on the main thread the flag stays set.
        shared->onMainThread = shared->onMainThread || std::this_thread::get_id() == mainThread;
        ++r.chunks;
        r.sampleRate = chunk.audio.sampleRate;
        r.samples.insert(r.samples.end(), chunk.audio.samples.begin(), chunk.audio.samples.end());
        r.words.insert(r.words.end(), chunk.words.begin(), chunk.words.end());
        r.ended = r.ended || chunk.isLast;
    };
    const auto ended = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->rendering.ended;
    };
    m_synth.renderOnWorker({ text, std::nullopt, 0.5f }, handler);
    ASSERT_TRUE(test::waitWithoutEventLoop(ended));
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_FALSE(shared->onMainThread);
        EXPECT_EQ(locations(shared->rendering.words), locations(prompt.words));
        EXPECT_NEAR(static_cast<double>(shared->rendering.samples.size()), static_cast<double>(prompt.samples.size()),
            0.02 * static_cast<double>(prompt.samples.size()));
        EXPECT_EQ(shared->rendering.sampleRate, prompt.sampleRate);
        // Cleared so the second half counts only the chunks of the next rendering.
        shared->rendering = {};
    }

    const SpeechSynthesizer::RenderId id = m_synth.renderOnWorker({ text, std::nullopt, 0.5f }, handler);
    const auto started = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->rendering.chunks > 0;
    };
    ASSERT_TRUE(test::waitWithoutEventLoop(started));
    // The chunk count is read as soon as cancel returns. renderNow afterwards gives any stray
    // chunk time to arrive; the count must not move and the end must never come.
    m_synth.cancel(id);
    int chunksAtCancel = 0;
    {
        std::lock_guard lock(shared->mutex);
        chunksAtCancel = shared->rendering.chunks;
    }
    EXPECT_GT(chunksAtCancel, 0);
    renderNow(m_synth, { u"Next.", std::nullopt, 0.5f });
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->rendering.chunks, chunksAtCancel);
    EXPECT_FALSE(shared->rendering.ended);
}

TEST_F(EspeakSynthesizerTest, NothingReachesAHandlerWhoseContextIsGone)
{
    int chunks = 0;
    {
        QObject context;
        // The context is destroyed at the closing brace, before any event is processed, so the
        // handler is never called.
        m_synth.render({ u"Gone.", std::nullopt, 0.5f }, &context, [&](SynthesisChunk) { ++chunks; });
    }
    renderNow(m_synth, { u"Next.", std::nullopt, 0.5f });
    EXPECT_EQ(chunks, 0);
}

TEST(EspeakSynthesizerVoiceFolderTest, ReportsANewVoiceFile)
{
    // A private copy of the voice data: the voice folders copied, everything else linked.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir source(QStringLiteral(SAYLOFT_ESPEAK_NG_DATA));
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = dir.filePath(entry.fileName());
        if (entry.fileName() == QLatin1String("lang") || entry.fileName() == QLatin1String("voices")) {
            QDirIterator it(
                entry.filePath(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            QDir().mkpath(target);
            while (it.hasNext()) {
                const QFileInfo file(it.next());
                // mid drops the source folder's path, leaving the entry's path inside it to append
                // to the target folder.
                const QString copy = target + file.filePath().mid(entry.filePath().size());
                if (file.isDir())
                    QDir().mkpath(copy);
                else
                    ASSERT_TRUE(QFile::copy(file.filePath(), copy)) << copy.toStdString();
            }
        } else {
            ASSERT_TRUE(QFile::link(entry.filePath(), target));
        }
    }
    EspeakSynthesizer synth([] { return std::vector<std::string> {}; }, dir.path().toStdString());
    ASSERT_TRUE(synth.isAvailable());
    // The count before the new file; the listing must grow by exactly one.
    const auto count = synth.voices().size();
    // The folders are watched once the engine has started, from the event loop, where the first
    // listing is also announced.
    QCoreApplication::processEvents();
    // The spy is created after processEvents, so the first listing's announcement is not counted
    // and wait sees the change from the new file.
    QSignalSpy changed(&synth, &SpeechSynthesizer::voicesChanged);

    QFile voice(dir.filePath("lang/gmw/en-XT"));
    ASSERT_TRUE(voice.open(QIODevice::WriteOnly));
    // The language is written in lower case as en-xt and must be listed as en-XT; the identifier
    // is the file's path under lang.
    voice.write("name English (Test)\nlanguage en-xt 2\n");
    voice.close();
    ASSERT_TRUE(changed.wait(10000));
    const std::vector<VoiceInfo> voices = synth.voices();
    EXPECT_EQ(voices.size(), count + 1);
    EXPECT_NE(std::find(voices.begin(), voices.end(), VoiceInfo { "gmw/en-XT", "English (Test)", "en-XT", "Default" }),
        voices.end());
}

// Nobody waits for the voices but those who ask for them, a warm-up included: the first listing is
// announced, and the warm-up, queued before the voices were known, speaks with one of them.
TEST(EspeakSynthesizerStartTest, AnnouncesItsFirstListingAndWarmsUpWithAListedVoice)
{
    // warmUp is queued before any voice is known; the test then checks that the first listing is
    // announced and that de-DE leads to gmw/de.
    EspeakSynthesizer synth([] { return std::vector<std::string> { "de-DE" }; });
    QSignalSpy listed(&synth, &SpeechSynthesizer::voicesChanged);
    synth.warmUp();
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_TRUE(synth.hasVoiceList());
    EXPECT_FALSE(synth.voices().empty());
    EXPECT_EQ(synth.defaultVoiceId(), "gmw/de");
    const Rendering rendering = renderNow(synth, { u"Hallo.", std::nullopt, 0.5f });
    EXPECT_TRUE(rendering.ended);
    EXPECT_FALSE(rendering.samples.empty());
}

TEST(EspeakSynthesizerLifetimeTest, ALaterSynthesizerInTheSameProcessRendersAsWell)
{
    // espeak-ng cannot be started twice: the second synthesizer takes over the running engine.
    const auto none = [] { return std::vector<std::string> {}; };
    std::size_t first = 0;
    {
        EspeakSynthesizer synth(none);
        first = renderNow(synth, { u"Hello there.", std::nullopt, 0.5f }).samples.size();
    }
    EspeakSynthesizer again(none);
    ASSERT_TRUE(again.isAvailable());
    const Rendering rendering = renderNow(again, { u"Hello there.", std::nullopt, 0.5f });
    // The second synthesizer's audio must match the first's length within 1%, and its words still
    // start at 0 and 6.
    EXPECT_NEAR(static_cast<double>(rendering.samples.size()), static_cast<double>(first), first * 0.01);
    EXPECT_EQ(locations(rendering.words), (std::vector<std::int64_t> { 0, 6 }));
}
