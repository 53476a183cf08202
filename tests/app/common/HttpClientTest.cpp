#include "common/HttpClient.h"

#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <string>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using Kind = HttpFailure::Kind;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test
{
protected:
    // Unless a test is about time-outs, the request's time-out and the wait only catch a hang: a
    // busy machine may take seconds to move the largest bodies here.
    HttpRequest request(const std::string& path, std::chrono::milliseconds timeout = 60s) const
    {
        HttpRequest result;
        result.url = test::urlOf(server, path);
        result.timeout = timeout;
        return result;
    }

    HttpResult fetch(HttpRequest request)
    {
        auto outcome = test::awaitTask(client.fetch(std::move(request)), 120000);
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(HttpResult(HttpFailure { Kind::Network, QStringLiteral("unfinished") }));
    }

    FakeHttpServer server; // outlives the manager, whose idle connections then close first
    QNetworkAccessManager manager;
    HttpClient client { manager };
};

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAndReturnsTheAnswer)
{
    server.route("POST", "/api/thing", FakeReply::text(201, R"({"ok":true})"));
    HttpRequest post = request("/api/thing?a=1");
    post.method = "POST";
    post.headers = { { "Content-Type", "application/json" } };
    post.body = R"({"x":"é"})";

    const HttpResult result = fetch(post);

    const auto* response = std::get_if<HttpResponse>(&result);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, QByteArray(R"({"ok":true})"));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/thing");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.body, R"({"x":"é"})");
}

// Qt flags 4xx and 5xx as errors; they are answers all the same, with their bodies.
TEST_F(HttpClientTest, EveryStatusIsAnAnswerWithItsBody)
{
    for (const int status : { 200, 204, 400, 401, 403, 404, 409, 429, 500, 503 }) {
        SCOPED_TRACE(status);
        const std::string body = status == 204 ? "" : "body " + std::to_string(status);
        server.route("GET", "/s", FakeReply::text(status, body));
        const HttpResult result = fetch(request("/s"));
        const auto* response = std::get_if<HttpResponse>(&result);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body.toStdString(), body);
    }
}

TEST_F(HttpClientTest, WholeBodiesAreCappedAtEightMebibytes)
{
    server.route("GET", "/cap", FakeReply::text(200, std::string(HttpClient::kMaxBodyBytes, 'a')));
    server.route("GET", "/over", FakeReply::text(200, std::string(HttpClient::kMaxBodyBytes + 1, 'a')));
    server.route("GET", "/huge", FakeReply::text(200, std::string(20 * 1000 * 1000, 'a')));

    const HttpResult atCap = fetch(request("/cap"));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(atCap));
    EXPECT_EQ(std::get<HttpResponse>(atCap).body.size(), HttpClient::kMaxBodyBytes);
    EXPECT_TRUE(std::get<HttpResponse>(atCap).decodableBody().has_value());

    for (const char* path : { "/over", "/huge" }) {
        SCOPED_TRACE(path);
        const HttpResult result = fetch(request(path));
        const auto* response = std::get_if<HttpResponse>(&result);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, 200);
        EXPECT_TRUE(response->isBodyTooLarge);
        EXPECT_TRUE(response->body.isEmpty());
        EXPECT_FALSE(response->decodableBody().has_value());
    }
}

// Compressed JSON a body that inflates beyond reason is refused by Qt and is no answer.
TEST_F(HttpClientTest, ACompressedBombIsAFailureWhateverItsStatus)
{
    for (const int status : { 200, 404 }) {
        SCOPED_TRACE(status);
        server.route(
            "GET", "/bomb", FakeReply::text(status, std::string(11 * 1024 * 1024, ' '), FakeReply::kCompressedJson));
        const HttpResult result = fetch(request("/bomb"));
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
        EXPECT_EQ(std::get<HttpFailure>(result).kind, Kind::Network);
    }
}

TEST_F(HttpClientTest, TransportFailuresAreFailuresWithQtsText)
{
    FakeReply cut = FakeReply::text(200, R"({"rules":[)");
    cut.ending = FakeReply::Ending::Dropped;
    server.route("GET", "/cut", cut);
    FakeHttpServer closed;
    const QUrl refused = test::urlOf(closed, "/x");
    closed.stop();

    const HttpResult cutResult = fetch(request("/cut"));
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(cutResult));
    EXPECT_EQ(std::get<HttpFailure>(cutResult).kind, Kind::Network);
    EXPECT_FALSE(std::get<HttpFailure>(cutResult).message.isEmpty());

    HttpRequest toClosed;
    toClosed.url = refused;
    EXPECT_EQ(fetch(toClosed), HttpResult(HttpFailure { Kind::Network, QStringLiteral("Connection refused") }));
}

TEST_F(HttpClientTest, TimeOutCountsInactivityNotTheWholeTransfer)
{
    FakeReply stalled = FakeReply::text(200, "first");
    stalled.ending = FakeReply::Ending::Stalled;
    server.route("GET", "/stalled", stalled);
    server.route("GET", "/silent", FakeReply::silent());
    FakeReply steady;
    for (int i = 0; i < 8; ++i) {
        steady.pieces.push_back({ "piece", 100ms });
    }
    server.route("GET", "/steady", steady);

    for (const char* path : { "/stalled", "/silent" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(request(path, 150ms)),
            HttpResult(HttpFailure { Kind::TimedOut, QStringLiteral("The request timed out.") }));
    }
    // 800 ms in all, never more than 100 ms without news: a loaded machine has 400 ms to spare.
    const HttpResult steadyResult = fetch(request("/steady", 500ms));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(steadyResult));
    EXPECT_EQ(std::get<HttpResponse>(steadyResult).body, QByteArray("piecepiecepiecepiecepiecepiecepiecepiece"));
}

TEST_F(HttpClientTest, TimeOutsScaleWithTheClient)
{
    server.route("GET", "/silent", FakeReply::silent());
    HttpClient quick(manager, 0.001);
    auto outcome = test::awaitTask(quick.fetch(request("/silent", 60s)), 2000);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(std::get<HttpFailure>(*outcome.value).kind, Kind::TimedOut);
}

TEST_F(HttpClientTest, CancellationIsToldApartFromTheTimeOut)
{
    server.route("GET", "/silent", FakeReply::silent());
    HttpRequest held = request("/silent", 60s);
    const CancellationFlag flag = held.cancellation;
    const auto watch = test::whenRequested(server, 1, [flag] { flag.cancel(); });

    EXPECT_EQ(fetch(held), HttpResult(HttpFailure { Kind::Cancelled, QStringLiteral("Operation canceled") }));

    HttpRequest early = request("/silent");
    early.cancellation.cancel();
    EXPECT_EQ(std::get<HttpFailure>(fetch(early)).kind, Kind::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u) << "a request cancelled before it started is not sent";
}

TEST_F(HttpClientTest, AManagerThatGoesAwayEndsTheRequest)
{
    server.route("GET", "/silent", FakeReply::silent());
    auto own = std::make_unique<QNetworkAccessManager>();
    HttpClient shortLived(*own);
    QNetworkAccessManager* raw = own.get();
    const auto watch = test::whenRequested(server, 1, [&own] { own.reset(); });

    auto outcome = test::awaitTask(shortLived.fetch(request("/silent", 60s)));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(std::get<HttpFailure>(*outcome.value).kind, Kind::Cancelled);
    EXPECT_EQ(own.get(), nullptr);
    (void)raw;
}

struct CredentialCase
{
    const char* name;
    std::string url; // "{base}" is the fake server's address
    QString value;
    bool isSent;
};

TEST_F(HttpClientTest, CredentialsGoOnlyOverHttpsOrToLoopbackAndWithoutControlCharacters)
{
    server.route("GET", "/c", FakeReply::text(200, "{}"));
    const std::string port = std::to_string(server.port());
    const CredentialCase cases[] = {
        { "loopback http", "http://127.0.0.1:" + port + "/c", QStringLiteral("key-1"), true },
        { "non-ASCII", "http://127.0.0.1:" + port + "/c", QStringLiteral("kéy"), true },
        { "host name over http", "http://localhost:" + port + "/c", QStringLiteral("key-1"), false },
        { "upper-case scheme to a host name", "HTTP://localhost:" + port + "/c", QStringLiteral("key-1"), false },
        { "line feed", "http://127.0.0.1:" + port + "/c", QStringLiteral("key\nX-Injected: 1"), false },
        { "carriage return", "http://127.0.0.1:" + port + "/c", QStringLiteral("key\r"), false },
        { "tab", "http://127.0.0.1:" + port + "/c", QStringLiteral("k\tey"), false },
        { "delete", "http://127.0.0.1:" + port + "/c", QStringLiteral("key\x7f"), false },
        { "next line", "http://127.0.0.1:" + port + "/c", QStringLiteral("key\u0085"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requests().size();
        HttpRequest r;
        r.url = QUrl(QString::fromStdString(c.url));
        r.credential = HttpCredential { "xi-api-key", c.value };
        const HttpResult result = fetch(r);
        if (c.isSent) {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().back().header("xi-api-key"), c.value.toStdString());
        } else {
            ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
            EXPECT_EQ(std::get<HttpFailure>(result).kind, Kind::Refused);
            EXPECT_FALSE(std::get<HttpFailure>(result).message.contains(QStringLiteral("key")));
            EXPECT_EQ(server.requests().size(), before) << "nothing may be sent";
        }
    }
}

TEST_F(HttpClientTest, ARequestWithACredentialFollowsRedirectsOnlyWithinItsOrigin)
{
    FakeHttpServer other;
    other.route("GET", "/landing", FakeReply::text(200, "elsewhere"));
    server.route("GET", "/away", FakeReply::redirect(other.baseUrl() + "/landing"));
    server.route("GET", "/here", FakeReply::redirect("/landing"));
    server.route("GET", "/landing", FakeReply::text(200, "home"));

    HttpRequest away = request("/away");
    away.credential = HttpCredential { "Authorization", QStringLiteral("Bearer relay-secret") };
    const HttpResult refused = fetch(away);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(refused));
    EXPECT_EQ(std::get<HttpFailure>(refused).kind, Kind::Network);
    EXPECT_TRUE(other.requests().empty()) << "the other origin must receive nothing";

    HttpRequest here = request("/here");
    here.credential = away.credential;
    const HttpResult followed = fetch(here);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(followed));
    EXPECT_EQ(std::get<HttpResponse>(followed).body, QByteArray("home"));
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer relay-secret");

    // Without a secret the redirect is followed as usual.
    const HttpResult plain = fetch(request("/away"));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(plain));
    EXPECT_EQ(std::get<HttpResponse>(plain).body, QByteArray("elsewhere"));
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests().front().header("authorization").has_value());
}

TEST(HttpClientErrorText, AddressesLoseUserInfoQueryAndFragment)
{
    const QUrl fetched(QStringLiteral("https://me:pw@api.example/v1/shared-voices?search=my café secret words#top"));
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        { QStringLiteral("Error transferring ") + fetched.toString() + QStringLiteral(" - server replied: Gone"),
            QStringLiteral("Error transferring https://api.example/v1/shared-voices - server replied: Gone") },
        { QStringLiteral("at ") + fetched.toString(QUrl::FullyEncoded),
            QStringLiteral("at https://api.example/v1/shared-voices") },
        { QStringLiteral("at ") + fetched.toDisplayString(),
            QStringLiteral("at https://api.example/v1/shared-voices") },
        // Forms with blanks that the search for addresses alone would cut short.
        { QStringLiteral("at ") + fetched.toString(QUrl::EncodeUnicode),
            QStringLiteral("at https://api.example/v1/shared-voices") },
        { QStringLiteral("at ") + fetched.toString(QUrl::RemoveScheme | QUrl::EncodeUnicode),
            QStringLiteral("at //api.example/v1/shared-voices") },
        { QStringLiteral("at ") + fetched.toString(QUrl::RemovePassword | QUrl::EncodeDelimiters),
            QStringLiteral("at https://api.example/v1/shared-voices") },
        { QStringLiteral("redirected to http://u:p@other.example/x?token=abc#frag (refused)"),
            QStringLiteral("redirected to http://other.example/x (refused)") },
        { QStringLiteral("Connection refused"), QStringLiteral("Connection refused") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(HttpClient::errorText(c.text, { fetched }), c.expected);
    }
}

class HttpStreamTest : public HttpClientTest
{
protected:
    struct Read
    {
        int status = 0;
        std::vector<QByteArray> pieces;
        std::optional<HttpFailure> failure;
    };

    static QCoro::Task<Read> readAll(HttpClient& client, HttpRequest request)
    {
        Read result;
        HttpStream stream = co_await client.open(std::move(request));
        result.status = stream.status();
        for (QByteArray piece = co_await stream.read(); !piece.isEmpty(); piece = co_await stream.read()) {
            result.pieces.push_back(piece);
        }
        result.failure = stream.failure();
        co_return result;
    }

    Read stream(HttpRequest request)
    {
        auto outcome = test::awaitTask(readAll(client, std::move(request)));
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(Read {});
    }

    static QByteArray joined(const std::vector<QByteArray>& pieces)
    {
        QByteArray all;
        for (const auto& piece : pieces) {
            all += piece;
        }
        return all;
    }
};

TEST_F(HttpStreamTest, DeliversTheBodyAsItArrives)
{
    FakeReply paced;
    paced.pieces = { { "one-", 0ms }, { "two-", 80ms }, { "three", 80ms } };
    server.route("POST", "/stream", paced);
    HttpRequest post = request("/stream");
    post.method = "POST";

    const Read read = stream(post);

    EXPECT_EQ(read.status, 200);
    EXPECT_GE(read.pieces.size(), 2u) << "pieces 80 ms apart arrive as separate reads";
    EXPECT_EQ(joined(read.pieces), QByteArray("one-two-three"));
    EXPECT_FALSE(read.failure.has_value());
}

TEST_F(HttpStreamTest, StatusFirstThenTheErrorBody)
{
    server.route("POST", "/stream", FakeReply::text(429, R"({"detail":"slow down"})"));
    HttpRequest post = request("/stream");
    post.method = "POST";

    const Read read = stream(post);

    EXPECT_EQ(read.status, 429);
    EXPECT_EQ(joined(read.pieces), QByteArray(R"({"detail":"slow down"})"));
    EXPECT_FALSE(read.failure.has_value());
}

TEST_F(HttpStreamTest, ABodyCutShortOrStalledKeepsWhatArrivedAndSaysWhy)
{
    FakeReply dropped = FakeReply::text(200, "audio");
    dropped.ending = FakeReply::Ending::Dropped;
    server.route("GET", "/dropped", dropped);
    FakeReply stalled = FakeReply::text(200, "audio");
    stalled.ending = FakeReply::Ending::Stalled;
    server.route("GET", "/stalled", stalled);

    const Read cut = stream(request("/dropped"));
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(joined(cut.pieces), QByteArray("audio"));
    ASSERT_TRUE(cut.failure.has_value());
    EXPECT_EQ(cut.failure->kind, Kind::Network);

    const Read idle = stream(request("/stalled", 150ms));
    EXPECT_EQ(joined(idle.pieces), QByteArray("audio"));
    ASSERT_TRUE(idle.failure.has_value());
    EXPECT_EQ(idle.failure->kind, Kind::TimedOut);
}

// The time-out counts the server's silence, not a reader that takes its time over each piece.
TEST_F(HttpStreamTest, ASlowReaderIsNotTimedOut)
{
    FakeReply paced;
    // The second piece comes halfway through the time-out, late enough to be read apart from the first
    // and early enough not to be timed out, with 100 ms to spare either way on a loaded machine.
    paced.pieces = { { "one-", 0ms }, { "two-", 100ms }, { "three", 400ms } };
    server.route("GET", "/paced", paced);

    const auto slowReader = [](HttpClient& client, HttpRequest request) -> QCoro::Task<Read> {
        Read result;
        HttpStream stream = co_await client.open(std::move(request));
        for (QByteArray piece = co_await stream.read(); !piece.isEmpty(); piece = co_await stream.read()) {
            result.pieces.push_back(piece);
            co_await QCoro::sleepFor(600ms); // three time-outs' worth, while the rest waits unread
        }
        result.failure = stream.failure();
        co_return result;
    };
    auto outcome = test::awaitTask(slowReader(client, request("/paced", 200ms)));

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(joined(outcome.value->pieces), QByteArray("one-two-three"));
    EXPECT_FALSE(outcome.value->failure.has_value());
}

TEST_F(HttpStreamTest, CancellingEndsTheStreamAndKeepsWhatArrived)
{
    FakeReply stalled = FakeReply::text(200, "audio");
    stalled.ending = FakeReply::Ending::Stalled;
    server.route("GET", "/stalled", stalled);
    HttpRequest held = request("/stalled", 60s);
    const CancellationFlag flag = held.cancellation;
    const auto watch = test::whenRequested(server, 1, [flag] { flag.cancel(); });

    const Read read = stream(held);

    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->kind, Kind::Cancelled);
    EXPECT_TRUE(QByteArray("audio").startsWith(joined(read.pieces)));
}

TEST_F(HttpStreamTest, FailuresBeforeTheStatusLeaveStatusZero)
{
    server.route("GET", "/silent", FakeReply::silent());
    HttpRequest unsafe;
    unsafe.url = QUrl(QStringLiteral("http://example.com/api/tts"));
    unsafe.credential = HttpCredential { "Authorization", QStringLiteral("Bearer x") };

    const Read refused = stream(unsafe);
    EXPECT_EQ(refused.status, 0);
    ASSERT_TRUE(refused.failure.has_value());
    EXPECT_EQ(refused.failure->kind, Kind::Refused);

    const Read silent = stream(request("/silent", 150ms));
    EXPECT_EQ(silent.status, 0);
    ASSERT_TRUE(silent.failure.has_value());
    EXPECT_EQ(silent.failure->kind, Kind::TimedOut);
}

} // namespace
} // namespace sayloft
