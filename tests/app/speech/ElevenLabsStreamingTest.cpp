/*
 * Exercises the ElevenLabs streaming client against a fake HTTP server and a manual clock. Each
 * test runs stream() or warmUp() calls. stream() sends the text for the own-key or relay route and
 * turns the 16-bit little-endian PCM body into float chunks at 24000 Hz, passed to a callback as
 * they are cut. It ends with an error for failed answers, broken bodies or cancellation. Logging
 * and lastRequestAt() show what a completed stream records, and lastRequestAt() also gates
 * warm-ups.
 */
#include "speech/ElevenLabsStreaming.h"

#include "AsyncTestSupport.h"
#include "Json.h"
#include "OnlineSpeechHarness.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sayloft;
using namespace sayloft::test;
using namespace std::chrono_literals;

namespace {

using APIError = ElevenLabsClient::APIError;
using Lines = std::vector<std::string>;

class ElevenLabsStreamingTest : public ::testing::Test, protected OnlineSpeechHarness
{
protected:
    // The result of one stream: how its task ended, and every chunk the callback received, in
    // order.
    struct Run
    {
        TaskOutcome<void> outcome;
        std::vector<AudioBuffer> chunks;
    };

    Run stream(ElevenLabsRoute route, QString voiceID = QString::fromLatin1(kVoiceID), QString text = u"Hello."_qs,
        CancellationFlag cancellation = {})
    {
        Run run;
        // The speed of 1.15 goes unchanged into the request body, as the request test checks.
        run.outcome = awaitTask(streaming.stream(
            std::move(text), std::move(route), std::move(voiceID), QString::fromLatin1(kModel), 1.15,
            [&run](AudioBuffer chunk) { run.chunks.push_back(std::move(chunk)); }, std::move(cancellation)));
        EXPECT_TRUE(run.outcome.finished);
        return run;
    }

    Run streamOwnKey(QString text = u"Hello."_qs) { return stream(ownKey(), QString::fromLatin1(kVoiceID), text); }

    ElevenLabsRoute ownKey() const { return ElevenLabsRoute::ownKey(u"sk-key"_qs); }
    ElevenLabsRoute relay() const { return ElevenLabsRoute::premium(urlOf(server, "/relay"), u"relay-secret"_qs); }

    static std::vector<std::size_t> frameCounts(const std::vector<AudioBuffer>& chunks)
    {
        std::vector<std::size_t> counts;
        for (const AudioBuffer& chunk : chunks)
            counts.push_back(chunk.samples.size());
        return counts;
    }

    static std::optional<APIError> apiError(const Run& run) { return exceptionAs<APIError>(run.outcome.error); }
};

// The samples of whole 16-bit values in `bytes`, as the stream must deliver them.
std::vector<float> expectedSamples(const std::string& bytes)
{
    std::vector<float> samples;
    // Stops at the last whole pair, so an odd trailing byte is left out, as the stream does.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<float>(qFromLittleEndian<qint16>(bytes.data() + i)) / 32768.0f);
    return samples;
}

} // namespace

TEST_F(ElevenLabsStreamingTest, CutsChunksByByteCountWhateverPiecesArrive)
{
    struct Case
    {
        std::size_t bytes;
        std::vector<std::size_t> frames;
        bool logsFirstAudio;
        int doneBytes;
    };
    // The first chunk is 2400 bytes (1200 frames) and later ones 4800 bytes (2400 frames), so 7201
    // bytes cut into 2400 + 4800 with the odd byte dropped. A shorter remainder comes out as a
    // last chunk (1000 bytes give 500 frames) but is not logged as first audio. 0 or 1 byte gives
    // no chunk.
    const Case cases[] = {
        { 2401, { 1200 }, true, 2400 },
        { 1000, { 500 }, false, 1000 },
        { 7201, { 1200, 2400 }, true, 7200 },
        { 12000, { 1200, 2400, 2400 }, true, 12000 },
        { 1, {}, false, 0 },
        { 0, {}, false, 0 },
    };
    // "text" of four user-perceived characters in five UTF-16 units.
    const QString text = QString::fromUtf16(u"e\u0301 \U0001F600");
    // Pieces of 1, 3000 and 4200 bytes fall across chunk boundaries in different places, yet the
    // chunks must come out the same.
    for (const std::size_t pieceSize : { 1u, 3000u, 4200u }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.bytes) + " bytes in pieces of " + std::to_string(pieceSize));
            const std::string body = pcmBytes(c.bytes, static_cast<unsigned>(pieceSize));
            FakeReply reply = pcmReply(body, pieceSize);
            if (!reply.pieces.empty())
                reply.pieces.front().delay = 1ms; // sent piece by piece rather than in one write
            server.route("POST", kStreamPath, reply);
            logger.clear();

            const Run run = streamOwnKey(text);
            ASSERT_FALSE(run.outcome.error);
            EXPECT_EQ(frameCounts(run.chunks), c.frames);
            std::vector<float> samples;
            for (const AudioBuffer& chunk : run.chunks) {
                EXPECT_EQ(chunk.sampleRate, 24000);
                samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
            }
            // Concatenated, the chunks must hold exactly the body's whole samples.
            EXPECT_EQ(samples, expectedSamples(body));
            Lines expected;
            if (c.logsFirstAudio)
                expected.push_back("stream: first audio after 0 ms (3 chars, model eleven_flash_v2_5)");
            expected.push_back("stream: done in 0 ms, " + std::to_string(c.doneBytes) + " bytes");
            EXPECT_EQ(logger.messages("elevenlabs"), expected);
        }
    }
}

TEST_F(ElevenLabsStreamingTest, ConvertsSamplesToFloats)
{
    struct Case
    {
        std::string bytes;
        std::vector<float> samples;
    };
    // Each pair of bytes is read as a little-endian 16-bit value and divided by 32768, so samples
    // run from -1 to just under 1.
    const Case cases[] = {
        { std::string("\x00\x80", 2), { -1.0f } }, { std::string("\xFF\x7F", 2), { 32767.0f / 32768.0f } },
        { std::string("\x01\x00", 2), { 1.0f / 32768.0f } },
        { std::string("\x01\x00\xFF\xFF\x07", 5), { 1.0f / 32768.0f, -1.0f / 32768.0f } }, // the odd byte is ignored
    };
    for (const Case& c : cases) {
        const AudioBuffer buffer = ElevenLabsStreaming::pcmBuffer(QByteArrayView(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(buffer.samples, c.samples);
        EXPECT_EQ(buffer.sampleRate, 24000);
    }
    // Input with no whole sample throws badAudio instead of returning an empty buffer.
    for (const std::string& bytes : { std::string(), std::string("\x01", 1) }) {
        try {
            ElevenLabsStreaming::pcmBuffer(QByteArrayView(bytes.data(), bytes.size()));
            ADD_FAILURE() << "converted " << bytes.size() << " bytes";
        } catch (const APIError& error) {
            EXPECT_EQ(error, APIError::badAudio());
        }
    }
}

TEST_F(ElevenLabsStreamingTest, FailedAnswersBecomeTheRouteOwnErrors)
{
    struct Case
    {
        const char* name;
        bool isRelay;
        int status;
        std::string body;
        QString description;
    };
    // An "error" text that makes the whole body `size` bytes long.
    const auto errorBodyOfSize = [](std::size_t size) {
        // The frame alone is 12 bytes, so a body of 4097 bytes holds 4085 x's.
        const std::string frame = R"({"error":""})";
        return R"({"error":")" + std::string(size - frame.size(), 'x') + R"("})";
    };
    const std::string longDetail = R"({"detail":")" + std::string(10000, 'x') + R"("})";
    // Relay answers use a non-blank string "error" as the description, and a fixed text otherwise
    // or when the body is over 4097 bytes. Own-key answers map 401 to a fixed text and show the
    // detail string or detail.message after "ElevenLabs: ". They fall back to the HTTP status for
    // the 10,000-byte detail.
    const Case cases[] = {
        { "relay text", true, 403, R"({"error":"Your plan cannot use this voice"})",
            u"Your plan cannot use this voice"_qs },
        { "relay page", true, 500, "<html><body>Bad gateway</body></html>",
            u"Premium voices are unavailable right now"_qs },
        { "relay number", true, 401, R"({"error":5})", u"Premium voices are unavailable right now"_qs },
        { "relay empty text", true, 403, R"({"error":""})", u"Premium voices are unavailable right now"_qs },
        { "relay blank text", true, 502, R"({"error":" \n\t"})", u"Premium voices are unavailable right now"_qs },
        { "relay 4097 bytes", true, 429, errorBodyOfSize(4097), QString(4097 - 12, u'x') },
        { "relay 4098 bytes", true, 429, errorBodyOfSize(4098), u"Premium voices are unavailable right now"_qs },
        { "own key 401", false, 401, R"({"detail":"whatever"})", u"ElevenLabs rejected the API key"_qs },
        { "own key 429", false, 429, R"({"detail":{"message":"Slow down"}})", u"ElevenLabs: Slow down"_qs },
        { "own key 500", false, 500, R"({"detail":"boom"})", u"ElevenLabs: boom"_qs },
        { "own key 10,000 bytes", false, 500, longDetail, u"ElevenLabs error (HTTP 500)"_qs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", c.isRelay ? "/relay/api/tts" : kStreamPath, FakeReply::text(c.status, c.body));
        const Run run = stream(c.isRelay ? relay() : ownKey());
        const auto error = apiError(run);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), c.description);
        if (c.isRelay) {
            // Relay failures are plain HTTP errors carrying the status and the chosen text.
            EXPECT_EQ(*error, APIError::http(c.status, c.description));
        }
        EXPECT_TRUE(run.chunks.empty());
    }
    // Failed answers log nothing and leave lastRequestAt() at minus infinity, so they do not put
    // off a warm-up.
    EXPECT_TRUE(logger.lines().empty());
    EXPECT_EQ(streaming.lastRequestAt(), -std::numeric_limits<double>::infinity());
}

TEST_F(ElevenLabsStreamingTest, AnUnreachableServiceIsANetworkError)
{
    server.stop();
    const Run run = streamOwnKey();
    const auto error = apiError(run);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::Network);
    EXPECT_TRUE(error->description().startsWith(u"Can't reach ElevenLabs ("_qs)) << error->description().toStdString();
}

TEST_F(ElevenLabsStreamingTest, ABodyThatBreaksOffEndsWithTheTransportError)
{
    clock.set(100.0);
    // 3400 bytes are sent as a 2400-byte piece and then the rest before the drop: the first chunk
    // is complete, the 1000 bytes after it are not.
    server.route("POST", kStreamPath, pcmReply(pcmBytes(3400), 2400, 1ms, FakeReply::Ending::Dropped));
    const Run run = streamOwnKey();
    EXPECT_FALSE(apiError(run));
    // The transport's own exception comes through, not an APIError.
    const auto broken = exceptionAs<HttpStreamError>(run.outcome.error);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->failure().kind, HttpFailure::Kind::Network);
    EXPECT_EQ(frameCounts(run.chunks), (std::vector<std::size_t> { 1200 })) << "what arrived stays delivered";
    EXPECT_EQ(
        logger.messages("elevenlabs"), (Lines { "stream: first audio after 0 ms (6 chars, model eleven_flash_v2_5)" }));
    EXPECT_EQ(streaming.lastRequestAt(), -std::numeric_limits<double>::infinity());
}

TEST_F(ElevenLabsStreamingTest, ACancelledStreamEndsAsCancelled)
{
    server.route("POST", kStreamPath, pcmReply(pcmBytes(2400), 0, 1ms, FakeReply::Ending::Stalled));
    CancellationFlag cancellation;
    // Cancels as soon as the server has seen the one request, while the reply stalls.
    const auto cancel = whenRequested(server, 1, [cancellation] { cancellation.cancel(); });
    const Run run = stream(ownKey(), QString::fromLatin1(kVoiceID), u"Hello."_qs, cancellation);
    EXPECT_TRUE(exceptionAs<RequestCancelled>(run.outcome.error));
    EXPECT_TRUE(ElevenLabsStreaming::isCancellation(run.outcome.error));
}

TEST_F(ElevenLabsStreamingTest, EachRouteSendsItsOwnRequest)
{
    server.route("POST", "/v1/text-to-speech/voice%2F1/stream", pcmReply(pcmBytes(10)));
    server.route("POST", "/relay/api/tts", pcmReply(pcmBytes(10)));
    // A voice id with a slash, and text with quotes and an accented letter, check the path
    // encoding and the JSON escaping.
    ASSERT_FALSE(stream(ownKey(), u"voice/1"_qs, u"Read \"this\" \u00e9"_qs).outcome.error);
    ASSERT_FALSE(stream(relay(), u"voice/1"_qs, u"Read \"this\" \u00e9"_qs).outcome.error);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    using Items = std::vector<std::pair<std::string, std::string>>;

    const FakeRequest& own = requests[0];
    EXPECT_EQ(own.method, "POST");
    EXPECT_EQ(own.path, "/v1/text-to-speech/voice%2F1/stream") << "the voice id stays one segment";
    // The own-key route asks for pcm_24000 output in the query and authenticates with xi-api-key.
    EXPECT_EQ(own.query, (Items { { "output_format", "pcm_24000" } }));
    EXPECT_EQ(own.header("xi-api-key"), "sk-key");
    EXPECT_EQ(own.header("authorization"), std::nullopt);
    EXPECT_EQ(own.header("content-type"), "application/json");
    EXPECT_EQ(
        Json::parse(own.body), nlohmann::json::parse(R"({"text":"Read \"this\" \u00e9","model_id":"eleven_flash_v2_5",
            "voice_settings":{"stability":0.5,"similarity_boost":0.75,"speed":1.15}})"));

    const FakeRequest& premium = requests[1];
    EXPECT_EQ(premium.method, "POST");
    EXPECT_EQ(premium.path, "/relay/api/tts");
    // The relay takes everything in the body and carries its secret as a bearer token. It sends
    // voice_id and speed, but no model or voice_settings.
    EXPECT_TRUE(premium.query.empty());
    EXPECT_EQ(premium.header("authorization"), "Bearer relay-secret");
    EXPECT_EQ(premium.header("xi-api-key"), std::nullopt);
    EXPECT_EQ(premium.header("content-type"), "application/json");
    EXPECT_EQ(Json::parse(premium.body),
        nlohmann::json::parse(R"({"text":"Read \"this\" \u00e9","voice_id":"voice/1","speed":1.15})"));
}

TEST_F(ElevenLabsStreamingTest, AVoiceIdThatCannotBeAPathSegmentSendsNothing)
{
    // A voice id of ".." is refused before any request and reported as a network error.
    const Run run = stream(ownKey(), u".."_qs);
    const auto error = apiError(run);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::Network);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ElevenLabsStreamingTest, WarmsUpAtMostOnceInTwentySeconds)
{
    // Warm-ups fetch the subscription with the key. The one at 5 s is skipped because the last
    // request was at 0; the one at 21 s goes out.
    server.route("GET", "/v1/user/subscription", FakeReply::text(200, R"({"character_count":1,"character_limit":2})"));
    streaming.warmUp(u"sk-key"_qs); // at 0
    ASSERT_TRUE(waitForRequests(server, 1));
    EXPECT_EQ(streaming.lastRequestAt(), 0.0);
    clock.set(5.0);
    streaming.warmUp(u"sk-key"_qs);
    clock.set(21.0);
    streaming.warmUp(u"sk-key"_qs);
    ASSERT_TRUE(waitForRequests(server, 2));
    EXPECT_EQ(streaming.lastRequestAt(), 21.0);
    QCoreApplication::processEvents();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const FakeRequest& request : requests) {
        EXPECT_EQ(request.path, "/v1/user/subscription");
        EXPECT_EQ(request.header("xi-api-key"), "sk-key");
    }
}

TEST_F(ElevenLabsStreamingTest, ACompletedStreamPutsOffTheWarmUp)
{
    server.route("POST", kStreamPath, pcmReply(pcmBytes(10)));
    // A completed stream at -10 s records its time, so the warm-up 10 s later is skipped and only
    // the one 21 s after it is sent. The two requests are the stream and that warm-up.
    clock.set(-10.0);
    ASSERT_FALSE(streamOwnKey().outcome.error);
    EXPECT_EQ(streaming.lastRequestAt(), -10.0);
    clock.set(0.0);
    streaming.warmUp(u"sk-key"_qs); // 10 s after the stream: nothing
    clock.set(11.0);
    streaming.warmUp(u"sk-key"_qs); // 21 s after it
    ASSERT_TRUE(waitForRequests(server, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(streaming.lastRequestAt(), 11.0);
}
