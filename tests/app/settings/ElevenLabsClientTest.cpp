/*
 * Tests ElevenLabsClient against a local fake HTTP server. Each test routes a method and path to a
 * canned reply, awaits one of the client's coroutine calls, then checks both the decoded result
 * and the requests the server recorded. The calls covered are the voice list, shared library
 * search and add, and subscription usage. Replies map to APIError kinds by status, transport
 * failures become Network errors, badly shaped bodies become DecodingError, and the key is kept
 * off unsafe destinations. The fixture holds one client with the program's time-outs and one whose
 * time-outs are scaled to a hundredth, both on the same server.
 */
#include "settings/ElevenLabsClient.h"

#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "settings/StrictJson.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace sayloft {

// gtest finds this PrintTo through argument-dependent lookup in the error's namespace, so a failed
// comparison prints the error's description instead of raw bytes.
void PrintTo(const ElevenLabsClient::APIError& error, std::ostream* out)
{
    *out << error.description().toStdString();
}

namespace {

using test::FakeHttpServer;
using test::FakeReply;
using APIError = ElevenLabsClient::APIError;
using namespace std::chrono_literals;

// Every test that sends a request expects this exact key in the xi-api-key header.
const QString kKey = QStringLiteral("sk_live-key");

class ElevenLabsClientTest : public ::testing::Test
{
protected:
    // Awaits the task and fails the test if it did not finish or threw. Without a value it returns
    // a default-constructed T, so the rest of the test can still run.
    template <typename T> T expectValue(QCoro::Task<T> task)
    {
        auto outcome = test::awaitTask(std::move(task));
        EXPECT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error) << "the call failed";
        if (!outcome.value) {
            ADD_FAILURE() << "no value";
            return T {};
        }
        return std::move(*outcome.value);
    }

    // Expects the task to finish by throwing, and returns the exception so the caller can check
    // its type.
    template <typename T> std::exception_ptr expectError(QCoro::Task<T> task)
    {
        auto outcome = test::awaitTask(std::move(task));
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.error) << "the call succeeded";
        return outcome.error;
    }

    // Returns the thrown exception as an optional APIError; tests check has_value before reading
    // it.
    template <typename T> std::optional<APIError> apiError(QCoro::Task<T> task)
    {
        return test::exceptionAs<APIError>(expectError(std::move(task)));
    }

    FakeHttpServer server; // outlives the manager, whose idle connections then close first
    QNetworkAccessManager manager;
    // The program's own time-outs: a loaded machine may take its time over a large answer.
    HttpClient http { manager };
    // The base URL is the fake server's root, so request paths such as /v2/voices are sent as
    // written.
    ElevenLabsClient client { http, test::urlOf(server, "") };
    // Time-outs at a hundredth (the 20-second one lasts 200 ms), for servers that never answer.
    HttpClient quickHttp { manager, 0.01 };
    // Used only where the server never answers, so a time-out arrives within a fraction of a
    // second.
    ElevenLabsClient quickClient { quickHttp, test::urlOf(server, "") };
};

// The voice list is one GET with page_size=100 and no body. A voice missing category, labels and
// preview URL still decodes, with those fields empty.
TEST_F(ElevenLabsClientTest, VoicesAreTheFirstPageOfTheLibrary)
{
    server.route("GET", "/v2/voices", FakeReply::fixture(200, "voices.json"));

    const auto voices = expectValue(client.voices(kKey));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "GET");
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The query is compared as an ordered list of pairs, so any added or reordered parameter fails
    // the test.
    EXPECT_EQ(sent.query, (Items { { "page_size", "100" } }));
    EXPECT_EQ(sent.header("xi-api-key"), "sk_live-key");
    EXPECT_EQ(sent.body, "");

    const std::vector<ElevenLabsClient::Voice> expected {
        { QStringLiteral("21m00Tcm4TlvDq8ikWAM"), QStringLiteral("Rachel"), QStringLiteral("premade"),
            std::map<QString, QString> { { QStringLiteral("accent"), QStringLiteral("american") },
                { QStringLiteral("age"), QStringLiteral("middle_aged") },
                { QStringLiteral("gender"), QStringLiteral("female") },
                { QStringLiteral("use_case"), QStringLiteral("narration") } },
            QStringLiteral("https://storage.example/rachel.mp3") },
        { QStringLiteral("pNInz6obpgDQGcFmaJgB"), QStringLiteral("Adam"), std::nullopt, std::nullopt, std::nullopt },
    };
    EXPECT_EQ(voices, expected);
    // The subtitle capitalizes the first word and turns "middle_aged" into "middle-aged", and
    // use_case is not shown. A voice without labels gets an empty subtitle.
    EXPECT_EQ(voices[0].subtitle(), QStringLiteral("American, female, middle-aged"));
    EXPECT_EQ(voices[1].subtitle(), QString());
}

// Only spaces and tabs are trimmed, so a trailing newline is kept, and a blank search sends no
// search parameter at all. Text with &, #, + and non-ASCII characters arrives at the server as one
// intact value, which requires the client to percent-encode it.
TEST_F(ElevenLabsClientTest, SharedVoicesSearchIsTrimmedOfSpacesAndTabsOnly)
{
    server.route("GET", "/v1/shared-voices", FakeReply::fixture(200, "shared-voices.json"));
    const struct
    {
        QString search;
        std::optional<std::string> sent;
    } cases[] = {
        { QString(), std::nullopt },
        { QStringLiteral(" \t  "), std::nullopt },
        { QStringLiteral("  calm narrator\t"), "calm narrator" },
        { QStringLiteral("line\n"), "line\n" },
        { QStringLiteral("a+b&sort=x#c d"), "a+b&sort=x#c d" },
        { QStringLiteral("Zoë 😀"), "Zoë 😀" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        const auto voices = expectValue(client.sharedVoices(kKey, c.search));
        ASSERT_EQ(voices.size(), 2u);

        ASSERT_FALSE(server.requests().empty());
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.path, "/v1/shared-voices");
        // page_size=30 and the sort key are always sent first, and search comes last when present.
        std::vector<std::pair<std::string, std::string>> query { { "page_size", "30" },
            { "sort", "usage_character_count_1y" } };
        if (c.sent) {
            query.emplace_back("search", *c.sent);
        }
        EXPECT_EQ(sent.query, query);
    }

    const auto voices = expectValue(client.sharedVoices(kKey, QString()));
    // The aggregate fields run in declaration order: owner, voice ID, name, description, preview
    // URL, accent, gender, age, use case, category, clone count and whether free users are
    // allowed.
    const ElevenLabsClient::SharedVoice first { QStringLiteral("owner-1"), QStringLiteral("voice-1"),
        QStringLiteral("Grandpa Spuds"), QStringLiteral("A warm storyteller."),
        QStringLiteral("https://storage.example/spuds.mp3"), QStringLiteral("american"), QStringLiteral("male"),
        QStringLiteral("old"), QStringLiteral("narrative_story"), QStringLiteral("professional"), 41234, true };
    EXPECT_EQ(voices[0], first);
    // A shared voice's id joins the public owner ID and the voice ID with a slash.
    EXPECT_EQ(voices[0].id(), QStringLiteral("owner-1/voice-1"));
    EXPECT_EQ(voices[1].cloned_by_count, 3) << "a whole number written with a fraction counts";
    // A reply without free_users_allowed decodes it as nullopt rather than false.
    EXPECT_EQ(voices[1].free_users_allowed, std::nullopt);
}

// Owner and voice IDs each become one path segment, percent-encoded ("a/b" gives "a%2Fb", "c?d"
// gives "c%3Fd"). An empty, "." or ".." segment is refused with a Network-kind error before
// anything is sent.
TEST_F(ElevenLabsClientTest, AddingALibraryVoicePostsItsNameToItsOwnPath)
{
    const struct
    {
        QString owner;
        QString voice;
        std::string path; // empty: refused, nothing sent
    } cases[] = {
        { QStringLiteral("ab"), QStringLiteral("cd"), "/v1/voices/add/ab/cd" },
        { QStringLiteral("a/b"), QStringLiteral("c?d"), "/v1/voices/add/a%2Fb/c%3Fd" },
        { QStringLiteral(".."), QStringLiteral("cd"), "" },
        { QStringLiteral("ab"), QStringLiteral("."), "" },
        { QString(), QStringLiteral("cd"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.route("POST", c.path, FakeReply::fixture(200, "voice-added.json"));
        ElevenLabsClient::SharedVoice voice;
        voice.public_owner_id = c.owner;
        voice.voice_id = c.voice;
        voice.name = QStringLiteral("Grandpa \"Spuds\" é");
        // Counting requests before the call lets the refused cases prove that no request reached
        // the server.
        const std::size_t before = server.requests().size();

        if (c.path.empty()) {
            const auto error = apiError(client.addSharedVoice(kKey, voice));
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind(), APIError::Kind::Network);
            EXPECT_EQ(server.requests().size(), before) << "nothing may be sent";
            continue;
        }
        EXPECT_EQ(expectValue(client.addSharedVoice(kKey, voice)), QStringLiteral("added-voice-9"));
        ASSERT_EQ(server.requests().size(), before + 1);
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_TRUE(sent.query.empty());
        EXPECT_EQ(sent.header("content-type"), "application/json");
        EXPECT_EQ(sent.header("xi-api-key"), "sk_live-key");
        // The body carries the voice's name as new_name, with its quotes escaped and "é" kept as
        // UTF-8.
        EXPECT_EQ(sent.body, R"({"new_name":"Grandpa \"Spuds\" é"})");
    }
}

// Usage decodes the character count, the character limit, the reset time in Unix seconds and the
// tier, in that order, from one GET with no query.
TEST_F(ElevenLabsClientTest, SubscriptionIsTheAccountsUsage)
{
    server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, "subscription.json"));

    const auto usage = expectValue(client.subscription(kKey));

    EXPECT_EQ(usage, (ElevenLabsClient::Subscription { 1234, 100000, 1735689600, QStringLiteral("creator") }));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/v1/user/subscription");
    EXPECT_TRUE(sent.query.empty());
}

// 401 and 403 both mean an invalid key, whatever the body says. 402 carries the detail message as
// a quota error, while 429 without a body has no message. Other statuses become http errors whose
// message is the string detail prefixed "ElevenLabs: ". A body that is not JSON, or a detail
// without a message, falls back to "ElevenLabs error (HTTP n)". what() always matches
// description().
TEST_F(ElevenLabsClientTest, AnswersMapByTheirStatus)
{
    const struct
    {
        int status;
        std::string body;
        APIError expected;
        const char* description;
    } cases[] = {
        { 401, R"({"detail":{"message":"Out of credits"}})", APIError::invalidKey(),
            "ElevenLabs rejected the API key" },
        { 403, "", APIError::invalidKey(), "ElevenLabs rejected the API key" },
        { 402, R"({"detail":{"message":"Out of credits"}})", APIError::quotaExceeded(QStringLiteral("Out of credits")),
            "ElevenLabs: Out of credits" },
        { 429, "", APIError::quotaExceeded(std::nullopt), "ElevenLabs character quota or rate limit reached" },
        { 500, R"({"detail":"boom"})", APIError::http(500, QStringLiteral("ElevenLabs: boom")), "ElevenLabs: boom" },
        { 500, "<html><body>Bad gateway</body></html>", APIError::http(500, std::nullopt),
            "ElevenLabs error (HTTP 500)" },
        { 404, R"({"detail":{"status":"voice_not_found"}})", APIError::http(404, std::nullopt),
            "ElevenLabs error (HTTP 404)" },
        { 503, "Service Unavailable", APIError::http(503, std::nullopt), "ElevenLabs error (HTTP 503)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        server.route("GET", "/v2/voices", FakeReply::text(c.status, c.body));
        const auto error = apiError(client.voices(kKey));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected);
        EXPECT_EQ(error->description().toStdString(), c.description);
        EXPECT_STREQ(error->what(), c.description);
    }
}

// Both a refused connection and a time-out become Network errors, with the transport's reason in
// parentheses. A cancelled call throws RequestCancelled instead of an APIError.
TEST_F(ElevenLabsClientTest, TransportFailuresAreNetworkErrorsAndCancellationIsQuiet)
{
    server.route("GET", "/v2/voices", FakeReply::silent());
    FakeHttpServer closed;
    ElevenLabsClient unreachable(http, test::urlOf(closed, ""));
    // The second server is stopped after its URL is taken, so connecting to that port is refused.
    closed.stop();

    EXPECT_EQ(apiError(unreachable.voices(kKey)).value().description(),
        QStringLiteral("Can't reach ElevenLabs (Connection refused)"));
    EXPECT_EQ(apiError(quickClient.voices(kKey)).value().description(),
        QStringLiteral("Can't reach ElevenLabs (The request timed out.)"));

    // The time-out is 20 seconds (here 1 s, leaving an answer on time room to be late on a loaded
    // machine), counted while nothing arrives.
    HttpClient twentiethHttp(manager, 0.05);
    // At a scale of 0.05 the 20-second time-out lasts 1 s. A first piece delayed 2 s misses it and
    // fails, and one delayed 50 ms arrives in time.
    ElevenLabsClient twentieth(twentiethHttp, test::urlOf(server, ""));
    FakeReply late = FakeReply::fixture(200, "subscription.json");
    late.pieces.front().delay = 2s;
    server.route("GET", "/v1/user/subscription", late);
    EXPECT_EQ(apiError(twentieth.subscription(kKey)).value().kind(), APIError::Kind::Network);
    late.pieces.front().delay = 50ms;
    server.route("GET", "/v1/user/subscription", late);
    EXPECT_EQ(expectValue(twentieth.subscription(kKey)).character_count, 1234);

    CancellationFlag flag;
    // The watcher cancels once the server has seen one more request, the voices request below.
    // That route still answers silently, so only the cancellation can end the call.
    const auto watch = test::whenRequested(server, server.requests().size() + 1, [flag] { flag.cancel(); });
    const auto cancelled = expectError(client.voices(kKey, flag));
    EXPECT_TRUE(test::exceptionAs<RequestCancelled>(cancelled).has_value());
}

// A reply that arrives whole but has the wrong shape is a DecodingError. That includes a missing
// or null name, a wrongly typed category or label, a non-object, a missing list, invalid JSON and
// a 20 MB body. A connection dropped mid-body is instead a Network APIError.
TEST_F(ElevenLabsClientTest, RepliesOfTheWrongFormFailWhole)
{
    FakeReply truncated = FakeReply::text(200, R"({"voices":[{"voice_id":"a","name":"A"})");
    truncated.ending = FakeReply::Ending::Dropped;
    const struct
    {
        const char* name;
        FakeReply reply;
        bool isDecodingError; // else a network error
    } cases[] = {
        { "one voice without a name", FakeReply::fixture(200, "voices-one-without-name.json"), true },
        { "garbage", FakeReply::text(200, "{\"voices\": [nonsense"), true },
        { "not an object", FakeReply::text(200, "[]"), true },
        { "no list", FakeReply::text(200, R"({"voice_list":[]})"), true },
        { "category of another type", FakeReply::text(200, R"({"voices":[{"voice_id":"a","name":"A","category":5}]})"),
            true },
        { "label of another type",
            FakeReply::text(200, R"({"voices":[{"voice_id":"a","name":"A","labels":{"age":3}}]})"), true },
        { "null name", FakeReply::text(200, R"({"voices":[{"voice_id":"a","name":null}]})"), true },
        { "20 MB", FakeReply::text(200, std::string(20 * 1000 * 1000, '[')), true },
        { "truncated", truncated, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/v2/voices", c.reply);
        const auto error = expectError(client.voices(kKey));
        EXPECT_EQ(test::exceptionAs<DecodingError>(error).has_value(), c.isDecodingError);
        EXPECT_EQ(test::exceptionAs<APIError>(error).has_value(), !c.isDecodingError);
    }

    // A fractional character_count, or a reply without character_limit, fails subscription
    // decoding as a whole.
    server.route(
        "GET", "/v1/user/subscription", FakeReply::text(200, R"({"character_count":1.5,"character_limit":9})"));
    EXPECT_TRUE(test::exceptionAs<DecodingError>(expectError(client.subscription(kKey))).has_value());
    server.route("GET", "/v1/user/subscription", FakeReply::text(200, R"({"character_count":1})"));
    EXPECT_TRUE(test::exceptionAs<DecodingError>(expectError(client.subscription(kKey))).has_value());
}

// A redirect to another origin ends in a Network error, and the other server records nothing. A
// plain http base URL and a key containing CR LF are both refused before any request is sent.
TEST_F(ElevenLabsClientTest, TheKeyStaysOffPlainHttpOtherOriginsAndSplitHeaders)
{
    FakeHttpServer other;
    other.route("GET", "/v2/voices", FakeReply::fixture(200, "voices.json"));
    server.route("GET", "/v2/voices", FakeReply::redirect(other.baseUrl() + "/v2/voices"));
    server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, "subscription.json"));
    // This client uses the same server but with a plain http URL built from its port.
    ElevenLabsClient plainHttp(http, QUrl(QString::fromStdString("http://localhost:" + std::to_string(server.port()))));

    const auto redirected = apiError(client.voices(kKey));
    ASSERT_TRUE(redirected.has_value());
    EXPECT_EQ(redirected->kind(), APIError::Kind::Network);
    EXPECT_TRUE(other.requests().empty()) << "the other origin must receive nothing";

    const std::size_t sent = server.requests().size();
    EXPECT_EQ(apiError(plainHttp.subscription(kKey)).value().kind(), APIError::Kind::Network);
    EXPECT_EQ(
        apiError(client.subscription(QStringLiteral("sk_key\r\nX-Evil: 1"))).value().kind(), APIError::Kind::Network);
    EXPECT_EQ(server.requests().size(), sent) << "nothing may be sent";
}

// The message is detail when that is a string, or detail.message when that is a string. Any other
// shape gives no message, as do an empty, truncated or non-JSON body.
TEST(ElevenLabsServerMessage, ReadsTheDetail)
{
    const struct
    {
        const char* body;
        std::optional<QString> expected;
    } cases[] = {
        { R"({"detail":"boom"})", QStringLiteral("boom") },
        { R"({"detail":{"message":"Out of credits","status":"quota"}})", QStringLiteral("Out of credits") },
        { R"({"detail":{"status":"quota_exceeded"}})", std::nullopt },
        { R"({"detail":{"message":42}})", std::nullopt },
        { R"({"detail":["a"]})", std::nullopt },
        { R"({"message":"elsewhere"})", std::nullopt },
        { R"(["detail"])", std::nullopt },
        { R"({"detail":"")", std::nullopt },
        { "", std::nullopt },
        { "<html>500</html>", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(ElevenLabsClient::serverMessage(QByteArray(c.body)), c.expected);
    }
}

TEST(ElevenLabsDescribe, MakesOneCaptionOfLabels)
{
    const struct
    {
        std::vector<std::optional<QString>> labels;
        QString expected;
    } cases[] = {
        { { std::nullopt, std::nullopt, std::nullopt }, QString() },
        { { QString(), QStringLiteral("male") }, QStringLiteral("Male") },
        { { QStringLiteral("american"), QStringLiteral("middle_aged") }, QStringLiteral("American, middle-aged") },
        { { QStringLiteral("BRITISH"), std::nullopt, QStringLiteral("Young") }, QStringLiteral("British, young") },
        { { QStringLiteral("_"), QStringLiteral("x") }, QStringLiteral("-, x") },
        { { QStringLiteral("élan_vital") }, QStringLiteral("Élan-vital") },
        { { QStringLiteral("e\u0301clair") }, QStringLiteral("E\u0301clair") },
        { { QStringLiteral("😀 happy") }, QStringLiteral("😀 happy") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(ElevenLabsClient::describe(c.labels), c.expected);
    }
}

} // namespace
} // namespace sayloft
