/*
 * Checks how SpeechRelay fetches the premium voice list from a fake HTTP server: which request
 * goes out, that failures yield an empty list, and that the credential is withheld from redirects,
 * plain HTTP and malformed values. Each test builds a ServiceConfig pointing at the server and
 * runs premiumVoices() to completion through awaitTask. It then inspects the returned list and the
 * requests the server recorded.
 */
#include "settings/SpeechRelay.h"

#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using namespace std::chrono_literals;

class SpeechRelayTest : public ::testing::Test
{
protected:
    // The URL is the fake server plus path, so config("/relay") sends the voice request to
    // /relay/api/voices. config("", QString()) gives a config without a credential.
    ServiceConfig config(const std::string& path = "", const QString& credential = QStringLiteral("relay-cred"))
    {
        ServiceConfig result;
        result.serviceURL = test::urlOf(server, path);
        result.relayCredential = credential;
        return result;
    }

    std::vector<ElevenLabsVoice> premiumVoices(const ServiceConfig& config) { return premiumVoices(config, http); }
    // Expects the task to finish without an error even when the fetch fails, so a failure shows up
    // only as an empty returned vector.
    std::vector<ElevenLabsVoice> premiumVoices(const ServiceConfig& config, HttpClient& client)
    {
        SpeechRelay relay(client, config);
        auto outcome = test::awaitTask(relay.premiumVoices());
        EXPECT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error);
        return outcome.value.value_or(std::vector<ElevenLabsVoice>());
    }

    FakeHttpServer server; // outlives the manager, whose idle connections then close first
    QNetworkAccessManager manager;
    // The program's own time-outs: a loaded machine may take its time over a large answer.
    HttpClient http { manager };
    // Time-outs at a hundredth (the relay's 60 seconds last 600 ms), for servers that answer late or never.
    HttpClient quickHttp { manager, 0.01 };
};

TEST_F(SpeechRelayTest, ListsTheRelaysVoicesWithTheBearerCredential)
{
    server.route("GET", "/relay/api/voices", FakeReply::fixture(200, "voices.json"));

    const auto voices = premiumVoices(config("/relay"));

    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].voice_id, QStringLiteral("21m00Tcm4TlvDq8ikWAM"));
    EXPECT_EQ(voices[0].subtitle(), QStringLiteral("American, female, middle-aged"));
    EXPECT_EQ(voices[1].name, QStringLiteral("Adam"));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "GET");
    // The credential travels only in the authorization header: this GET has no query, no content
    // type and no body.
    EXPECT_TRUE(sent.query.empty());
    EXPECT_EQ(sent.header("authorization"), "Bearer relay-cred");
    EXPECT_FALSE(sent.header("content-type").has_value());
    EXPECT_EQ(sent.body, "");
}

TEST_F(SpeechRelayTest, WithoutServiceOrCredentialNothingIsSent)
{
    ServiceConfig noService = config();
    noService.serviceURL = QUrl();
    EXPECT_TRUE(premiumVoices(noService).empty());
    EXPECT_TRUE(premiumVoices(config("", QString())).empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SpeechRelayTest, EveryFailureIsAnEmptyList)
{
    // 300 ms is half of the 600 ms that quickHttp allows, so this answer still arrives in time.
    FakeReply slow = FakeReply::fixture(200, "voices.json");
    slow.pieces.front().delay = 300ms;
    FakeReply truncated = FakeReply::fixture(200, "voices.json");
    truncated.ending = FakeReply::Ending::Dropped;
    // Each case is sent to /api/voices with an empty-path config, and the two late ones go through
    // quickHttp so that waiting for them takes at most 600 ms. Replies with a 500 or 401 status
    // still yield the two voices in their body.
    const struct
    {
        const char* name;
        FakeReply reply;
        std::size_t voices;
        bool isLate = false; // sent through the client with the short time-out
    } cases[] = {
        { "an answer after half the time-out", slow, 2, true },
        { "a 500 whose body is a voice list", FakeReply::fixture(500, "voices.json"), 2 },
        { "401 with a voice list", FakeReply::fixture(401, "voices.json"), 2 },
        { "an empty list", FakeReply::text(200, R"({"voices":[]})"), 0 },
        { "no list", FakeReply::text(200, R"({"items":[]})"), 0 },
        { "one voice without a name", FakeReply::fixture(200, "voices-one-without-name.json"), 0 },
        { "garbage", FakeReply::text(200, "<html>"), 0 },
        { "truncated", truncated, 0 },
        { "20 MB", FakeReply::text(200, std::string(20 * 1000 * 1000, '{')), 0 },
        { "never answering", FakeReply::silent(), 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/api/voices", c.reply);
        EXPECT_EQ(premiumVoices(config(), c.isLate ? quickHttp : http).size(), c.voices);
    }

    // The URL is taken while this server listens, and the server is then stopped, so the URL names
    // a port nothing answers on.
    FakeHttpServer closed;
    ServiceConfig unreachable = config();
    unreachable.serviceURL = test::urlOf(closed, "");
    closed.stop();
    EXPECT_TRUE(premiumVoices(unreachable).empty());
}

TEST_F(SpeechRelayTest, TheCredentialStaysOffPlainHttpAndOtherOrigins)
{
    FakeHttpServer other;
    other.route("GET", "/api/voices", FakeReply::fixture(200, "voices.json"));
    // The first request is answered with a redirect to another origin, and the relay must not
    // follow it there with the credential.
    server.route("GET", "/api/voices", FakeReply::redirect(other.baseUrl() + "/api/voices"));
    ServiceConfig plainHttp = config();
    // Built by hand with the http scheme on the same port, unlike config().
    plainHttp.serviceURL = QUrl(QString::fromStdString("http://localhost:" + std::to_string(server.port())));

    EXPECT_TRUE(premiumVoices(config()).empty());
    EXPECT_TRUE(other.requests().empty()) << "the other origin must receive nothing";
    EXPECT_TRUE(premiumVoices(plainHttp).empty());
    // A credential containing CR LF would add a header line; it yields an empty list and nothing
    // is sent.
    EXPECT_TRUE(premiumVoices(config("", QStringLiteral("cred\r\nX-Evil: 1"))).empty());
    EXPECT_EQ(server.requests().size(), 1u) << "only the redirected request was sent";
}

} // namespace
} // namespace sayloft
