/*
 * Tests Feedback, which builds report bodies from the last reading, posts them to the service's
 * report path and turns the HTTP outcome into a message for the user. It also refreshes shared
 * pronunciation rules at most once a day and posts pronunciation suggestions in the background.
 * The fixture connects Feedback to a FakeHttpServer through a real QNetworkAccessManager, fake
 * defaults, a fake logger and a clock that returns the `now` field. Each test routes server paths
 * first, then awaits Feedback's tasks and checks the requests, the stored defaults and the log
 * lines. The last test runs every web client together and checks that no log line or shown error
 * contains a key, a relay credential or a search text.
 */
#include "settings/Feedback.h"

#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "Json.h"
#include "UnicodeText.h"
#include "Uuid.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"
#include "settings/ElevenLabsClient.h"
#include "settings/ReadingSettings.h"
#include "settings/SpeechRelay.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using namespace std::chrono_literals;

// Every Feedback reads this time through the fixture's clock. Stamps and reading times are written
// as offsets from it, so the day-boundary cases compare exact sums such as kNow - 86400.
constexpr double kNow = 760000000.0; // reference seconds

LastReading sampleReading()
{
    // The reading is five seconds old. The expected body in ReportBodyHoldsExactlyItsKeys shows
    // that "Text Editor" becomes "app", "highlight" becomes "mode" and "Selection (Accessibility)"
    // becomes "origin". Tests replace site and firstSentence case by case.
    return LastReading { kNow - 5, "Text Editor", std::string("org.gnome.TextEditor"), "highlight",
        "Selection (Accessibility)", std::string("The first sentence."), std::nullopt };
}

// Builds texts longer than Feedback's limits. A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Rule i has word "word{i}" and sayAs "say {i}", so tests can check order and truncation by index:
// rule 2 is "word2" said as "say 2".
std::string rulesReply(int count)
{
    nlohmann::json rules = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        rules.push_back(
            { { "word", "word" + std::to_string(i) }, { "sayAs", "say " + std::to_string(i) }, { "votes", i } });
    }
    return Json::dump(nlohmann::json { { "rules", rules } });
}

// Only the URL is set. A default ServiceConfig has none, which makes a Feedback offline (canReport
// is false).
ServiceConfig serviceAt(const QUrl& url)
{
    ServiceConfig config;
    config.serviceURL = url;
    return config;
}

class FeedbackTest : public ::testing::Test
{
protected:
    // Uses the fixture's client, which keeps the program's own time-outs.
    std::unique_ptr<Feedback> makeFeedback(const ServiceConfig& serviceConfig)
    {
        return makeFeedback(serviceConfig, http);
    }
    std::unique_ptr<Feedback> makeFeedback(const ServiceConfig& serviceConfig, HttpClient& client)
    {
        // The clock lambda captures `this`, so a test that changes `now` changes what this
        // Feedback sees from then on.
        return std::make_unique<Feedback>(client, serviceConfig, defaults, logger, [this] { return now; });
    }

    // Returns nullopt when the report was accepted and the user's message otherwise.
    std::optional<std::string> send(Feedback& sender, Feedback::ReportBody body)
    {
        auto outcome = test::awaitTask(sender.send(std::move(body)));
        EXPECT_TRUE(outcome.finished);
        // An unfinished task yields "(unfinished)", which matches no expected message, so the
        // comparison fails as well as the EXPECT above.
        return outcome.value.value_or(std::string("(unfinished)"));
    }

    void refresh(bool force = false) { refresh(*feedback, force); }
    void refresh(Feedback& refresher, bool force = false)
    {
        // Only completion is checked here. Callers inspect requests, stamp and settings
        // afterwards.
        EXPECT_TRUE(test::awaitTask(refresher.refreshShared(settings, force)).finished);
    }

    std::optional<DefaultsDate> stamp() const
    {
        // A stored value of any other type reads as no stamp. This is how the "not a date" case
        // looks from the test side.
        const auto value = defaults.value(Feedback::kSharedStampKey);
        const auto* date = value ? value->get<DefaultsDate>() : nullptr;
        return date ? std::optional(*date) : std::nullopt;
    }

    FakeHttpServer server; // outlives the manager, whose idle connections then close first
    QNetworkAccessManager manager;
    // The program's own time-outs: a loaded machine may take its time over a large answer.
    HttpClient http { manager };
    // Time-outs at a hundredth (the report's 15 seconds last 150 ms), for servers that never answer.
    HttpClient quickHttp { manager, 0.01 };
    FakeDefaults defaults;
    FakeLogger logger;
    double now = kNow;
    // Declared after `server`, because the URL needs the server's port.
    ServiceConfig config = serviceAt(test::urlOf(server, "/svc"));
    // Uses the same defaults as Feedback, so refreshed rules and the stamp both land where the
    // tests read them.
    ReadingSettings settings { defaults };
    // Declared last because it needs http, defaults, logger and config, all of which are built
    // above it.
    std::unique_ptr<Feedback> feedback = makeFeedback(config);
};

TEST(FeedbackProblem, RawValuesInFormOrder)
{
    std::vector<std::string> names;
    // Each problem must come back unchanged from its own string. Together with the list below,
    // this pins both the order and the spelling.
    for (const auto problem : Feedback::allProblems()) {
        names.emplace_back(Feedback::toString(problem));
        EXPECT_EQ(Feedback::problemFromString(names.back()), problem);
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "read-interface", "skipped-text", "wrong-start", "read-past-highlight",
            "mispronounced", "too-slow", "other" }));
    // The lookup is case-sensitive and rejects an empty string.
    EXPECT_EQ(Feedback::problemFromString("Other"), std::nullopt);
    EXPECT_EQ(Feedback::problemFromString(""), std::nullopt);
}

TEST_F(FeedbackTest, ReportBodyHoldsExactlyItsKeys)
{
    // 450 pairs make 900 characters. The "long sentence" case expects 200 pairs, that is 400
    // characters.
    const std::string longSentence = repeated("a😀", 450);
    const struct
    {
        const char* name;
        std::optional<std::string> site;
        std::optional<std::string> firstSentence;
        std::string note;
        bool includeSentence;
        std::map<std::string, std::string> extra; // beyond the six keys every report has
    } cases[] = {
        { "bare", std::nullopt, "One.", "", false, {} },
        { "site", "docs.example.com", std::nullopt, "", true, { { "site", "docs.example.com" } } },
        { "blank note", std::nullopt, std::nullopt, " \n\t\u00a0\r\n", false, {} },
        { "note trimmed", std::nullopt, std::nullopt, "\n  It skipped a line.  \n", false,
            { { "note", "It skipped a line." } } },
        { "note of 300 combined letters", std::nullopt, std::nullopt, "  " + repeated("e\u0301", 300) + " \n", false,
            { { "note", repeated("e\u0301", 280) } } },
        { "note of 300 emoji", std::nullopt, std::nullopt, repeated("😀", 300), false,
            { { "note", repeated("😀", 280) } } },
        { "sentence kept out", std::nullopt, "One.", "", false, {} },
        { "sentence", std::nullopt, "One. Two.", "", true, { { "sentence", "One. Two." } } },
        { "long sentence", std::nullopt, longSentence, "", true, { { "sentence", repeated("a😀", 200) } } },
        { "failed reading", std::nullopt, std::nullopt, "", true, {} },
    };
    // Every case starts from the sample reading, so only site, sentence, note and includeSentence
    // vary.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastReading reading = sampleReading();
        reading.site = c.site;
        reading.firstSentence = c.firstSentence;

        const auto body
            = feedback->reportBody(reading, Feedback::Problem::ReadPastHighlight, c.note, c.includeSentence);

        // installID() is read after reportBody has run, which has already made and stored the id.
        Feedback::ReportBody expected { { "install", feedback->installID() }, { "app", "Text Editor" },
            { "problem", "read-past-highlight" }, { "mode", "highlight" }, { "origin", "Selection (Accessibility)" },
            { "version", "0.1.0" } };
        // The six keys always appear, and only the case's extra keys are added. An empty or blank
        // note adds no "note" key, and a missing sentence adds no "sentence" key even when
        // includeSentence is true. Notes are trimmed of whitespace including a no-break space,
        // then cut to 280 characters, where e plus a combining accent counts as one character.
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(body, expected);
    }
}

TEST_F(FeedbackTest, TheInstallIdIsMadeOnceAndTravelsWithReportsAndFixes)
{
    // No id exists until the first report body is built.
    EXPECT_FALSE(defaults.value(Feedback::kInstallIDKey).has_value());
    const auto body = feedback->reportBody(sampleReading(), Feedback::Problem::Other, "", false);
    const std::string id = body.at("install");
    EXPECT_TRUE(isUuid(id));
    EXPECT_EQ(defaults.value(Feedback::kInstallIDKey), DefaultsValue(id));
    // The id is in upper case: no hex letter a to f appears in lower case.
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << "upper case";

    server.route("POST", "/svc/api/pronunciations", FakeReply::text(200, "{}"));
    feedback->suggest(PronunciationRule { createUuid(), u"Nguyen", u"win" });
    ASSERT_TRUE(test::waitForRequests(server, 1));
    // A suggestion carries the same id as the report.
    EXPECT_EQ(nlohmann::json::parse(server.requests().front().body).at("install"), id);
    EXPECT_EQ(feedback->reportBody(sampleReading(), Feedback::Problem::Other, "", false).at("install"), id);

    // A stored id is used as it is, whatever its form.
    defaults.setValue(Feedback::kInstallIDKey, "not-a-uuid");
    // The stored text is returned without checking it.
    EXPECT_EQ(feedback->installID(), "not-a-uuid");
}

TEST_F(FeedbackTest, SendPostsTheReportAndWordsTheAnswer)
{
    const struct
    {
        int status;
        std::optional<std::string> expected;
    } cases[] = {
        { 200, std::nullopt },
        { 201, "The report wasn't accepted." },
        { 204, "The report wasn't accepted." },
        { 400, "The report wasn't accepted." },
        { 429, "That's a lot of reports today. Try again tomorrow." },
        { 500, "The report wasn't accepted." },
    };
    const auto body = feedback->reportBody(sampleReading(), Feedback::Problem::TooSlow, "slow", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A 204 gets an empty body, the others some text. The outcome depends on the status alone.
        server.route("POST", "/svc/api/report", FakeReply::text(c.status, c.status == 204 ? "" : "ignored"));
        // Cleared per case, so the check below sees only this send's log line, which names the
        // status.
        logger.clear();

        EXPECT_EQ(send(*feedback, body), c.expected);

        ASSERT_FALSE(server.requests().empty());
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.path, "/svc/api/report");
        EXPECT_EQ(sent.header("content-type"), "application/json");
        // The body sent is the compact dump of the same map that reportBody returned.
        EXPECT_EQ(sent.body, Json::dump(nlohmann::json(body))) << "compact JSON";
        EXPECT_EQ(logger.messages("feedback"),
            std::vector<std::string> { "feedback: report sent (HTTP " + std::to_string(c.status) + ")" });
    }
}

TEST_F(FeedbackTest, SendWithoutServiceOrAnswer)
{
    const auto body = feedback->reportBody(sampleReading(), Feedback::Problem::Other, "", false);

    const auto offline = makeFeedback(ServiceConfig {});
    EXPECT_FALSE(offline->canReport());
    EXPECT_TRUE(feedback->canReport());
    // Offline, the message comes back without any request being made.
    EXPECT_EQ(send(*offline, body), "Reports aren't available yet.");

    FakeReply cut = FakeReply::text(200, "accepted");
    cut.ending = FakeReply::Ending::Dropped;
    server.route("POST", "/svc/api/report", cut);
    // The connection drops after the headers, so a 200 status that never completes counts as
    // unreachable.
    EXPECT_EQ(send(*feedback, body), "Couldn't reach the server. Try again later.");
    server.route("POST", "/svc/api/report", FakeReply::silent());
    // The quick client ends the wait after about 150 ms instead of the full 15-second time-out.
    EXPECT_EQ(send(*makeFeedback(config, quickHttp), body), "Couldn't reach the server. Try again later.");

    FakeHttpServer closed;
    ServiceConfig unreachable;
    // The URL is taken while the server is running, then the server is stopped, so the port
    // refuses connections.
    unreachable.serviceURL = test::urlOf(closed, "");
    closed.stop();
    EXPECT_EQ(send(*makeFeedback(unreachable), body), "Couldn't reach the server. Try again later.");

    // Only the dropped and the silent replies reached this server. The offline and closed cases
    // never did.
    EXPECT_EQ(server.requests().size(), 2u);
    // Unlike an answered send, a failure without an HTTP answer writes no log line.
    EXPECT_TRUE(logger.messages("feedback").empty()) << "no answer, no log line";
}

TEST_F(FeedbackTest, RefreshHappensOnceADayAndAfterAWrongClock)
{
    server.route("GET", "/svc/api/pronunciations", FakeReply::text(200, rulesReply(2)));
    const struct
    {
        const char* name;
        std::optional<DefaultsValue> stamp;
        bool fetches;
    } cases[] = {
        { "no stamp", std::nullopt, true },
        { "86399 s ago", DefaultsDate { kNow - 86399 }, false },
        { "86400 s ago", DefaultsDate { kNow - 86400 }, true },
        { "an hour ahead", DefaultsDate { kNow + 3600 }, false },
        { "two days ahead", DefaultsDate { kNow + 2 * 86400 }, true },
        { "not a date", DefaultsValue(kNow), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stamp) {
            defaults.setValue(Feedback::kSharedStampKey, *c.stamp);
        } else {
            defaults.remove(Feedback::kSharedStampKey);
        }
        const std::size_t before = server.requests().size();
        refresh();
        EXPECT_EQ(server.requests().size(), before + (c.fetches ? 1 : 0));
        if (c.fetches) {
            // Each fetch rewrites the stamp with the clock's time.
            EXPECT_EQ(stamp(), DefaultsDate { kNow });
        }
    }

    const std::size_t before = server.requests().size();
    // The stamp was just set to now, so only `force` can cause this fetch.
    refresh(/*force=*/true);
    ASSERT_EQ(server.requests().size(), before + 1) << "forced right after a fetch";
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_TRUE(server.requests().back().query.empty());

    const auto offline = makeFeedback(ServiceConfig {});
    // Offline, even a forced refresh finishes without a request.
    EXPECT_TRUE(test::awaitTask(offline->refreshShared(settings, true)).finished);
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(FeedbackTest, RefreshKeepsTheFirst5000RulesAndLogsHowManyCame)
{
    server.route("GET", "/svc/api/pronunciations", FakeReply::text(200, rulesReply(6000)));
    // The user's own fix for "word1" overlaps the first shared rule, rule 1.
    settings.setPronunciations({ PronunciationRule { createUuid(), u"word1", u"mine" } });

    refresh();

    const auto& shared = settings.sharedPronunciations();
    // Of 6000 rules, only the first 5000 are kept, in server order.
    ASSERT_EQ(shared.size(), 5000u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        EXPECT_EQ(shared[i].word, Unicode::fromUtf8("word" + std::to_string(i)));
        EXPECT_EQ(shared[i].sayAs, Unicode::fromUtf8("say " + std::to_string(i)));
        EXPECT_TRUE(isUuid(shared[i].id));
        ids.insert(shared[i].id);
    }
    EXPECT_EQ(ids.size(), 5000u) << "each rule gets its own new id";
    // The log counts every rule that came, not the 5000 kept.
    EXPECT_EQ(logger.messages("feedback"), std::vector<std::string> { "feedback: 6000 shared pronunciation fixes" });
    EXPECT_EQ(stamp(), DefaultsDate { kNow });
    // Stored and applied below the user's own fixes.
    EXPECT_TRUE(defaults.value("sharedPronunciations").has_value());
    // "word1" is in both lists and the user's "mine" wins. "word2" is only in the shared list and
    // becomes "say 2".
    EXPECT_EQ(Pronunciations::apply(u"word1 word2"), u"mine say 2");
}

TEST_F(FeedbackTest, RefreshUsesAnyDecodableAnswerAndNothingElse)
{
    const std::vector<PronunciationRule> earlier { { createUuid(), u"gif", u"jif" } };
    const struct
    {
        const char* name;
        FakeReply reply;
        std::optional<std::size_t> rules; // absent: nothing changes
    } cases[] = {
        { "an empty list clears", FakeReply::text(200, R"({"rules":[]})"), 0 },
        { "a 500 that decodes", FakeReply::text(500, rulesReply(3)), 3 },
        { "a rule without sayAs", FakeReply::text(200, R"({"rules":[{"word":"a","sayAs":"b"},{"word":"c"}]})"),
            std::nullopt },
        { "a null word", FakeReply::text(200, R"({"rules":[{"word":null,"sayAs":"b"}]})"), std::nullopt },
        { "a number as sayAs", FakeReply::text(200, R"({"rules":[{"word":"a","sayAs":1}]})"), std::nullopt },
        { "no rules key", FakeReply::text(200, R"({"fixes":[]})"), std::nullopt },
        { "garbage", FakeReply::text(200, "<!doctype html>"), std::nullopt },
        { "20 MB", FakeReply::text(200, std::string(20 * 1000 * 1000, '[')), std::nullopt },
        { "never answering", FakeReply::silent(), std::nullopt },
    };
    const auto quickFeedback = makeFeedback(config, quickHttp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/svc/api/pronunciations", c.reply);
        // Each case starts from one earlier rule, no stamp and an empty log, so "nothing changes"
        // means exactly that state remains.
        settings.setSharedPronunciations(earlier);
        defaults.remove(Feedback::kSharedStampKey);
        logger.clear();

        // The silent reply uses the quick client so its time-out ends the wait quickly.
        refresh(c.reply.answers ? *feedback : *quickFeedback);

        if (c.rules) {
            EXPECT_EQ(settings.sharedPronunciations().size(), *c.rules);
            EXPECT_EQ(stamp(), DefaultsDate { kNow });
            EXPECT_EQ(logger.messages("feedback").size(), 1u);
        } else {
            // A rejected or missing answer keeps the earlier rules, sets no stamp and logs
            // nothing.
            EXPECT_EQ(settings.sharedPronunciations(), earlier);
            EXPECT_FALSE(stamp().has_value());
            EXPECT_TRUE(logger.messages("feedback").empty());
        }
    }
}

TEST_F(FeedbackTest, SuggestSendsInTheBackgroundAndLogsAtOnce)
{
    server.route("POST", "/svc/api/pronunciations", FakeReply::silent());
    feedback->suggest(PronunciationRule { createUuid(), u"Siobhán", u"shi vawn 😀" });

    // The silent server shows that the log line is written before any answer arrives.
    EXPECT_EQ(logger.messages("feedback"), std::vector<std::string> { "feedback: shared a pronunciation fix" });
    ASSERT_TRUE(test::waitForRequests(server, 1));
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/svc/api/pronunciations");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // Word and sayAs go out as UTF-8 text, accent and emoji included, along with the install id.
    EXPECT_EQ(nlohmann::json::parse(sent.body),
        (nlohmann::json { { "install", feedback->installID() }, { "word", "Siobhán" }, { "sayAs", "shi vawn 😀" } }));

    logger.clear();
    // Offline, a suggestion neither logs nor sends.
    makeFeedback(ServiceConfig {})->suggest(PronunciationRule { createUuid(), u"a", u"b" });
    EXPECT_TRUE(logger.messages("feedback").empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

// Every line the program and Qt log during a run of all the web clients, failures included.
std::vector<std::string>& capturedQtMessages()
{
    // A plain function can't carry state, so the messages collect in this static vector.
    static std::vector<std::string> messages;
    return messages;
}

void captureQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Only the text is kept. Type and context are ignored because the test looks only for secret
    // text.
    capturedQtMessages().push_back(message.toStdString());
}

TEST_F(FeedbackTest, NoLogLineOfARunHoldsASecretOrASearchText)
{
    const QString key = QStringLiteral("sk_secret_key_4711");
    const QString credential = QStringLiteral("relay_secret_0815");
    const QString search = QStringLiteral("whispering librarian");
    FakeHttpServer other;
    // The 401 body repeats the key, so any message that quotes the body would fail the check
    // below.
    server.route("GET", "/v2/voices", FakeReply::text(401, R"({"detail":"bad key sk_secret_key_4711"})"));
    // The redirect leads to `other`. The last check shows it is never followed.
    server.route("GET", "/v1/shared-voices", FakeReply::redirect(other.baseUrl() + "/v1/shared-voices?x=1"));
    server.route("GET", "/v1/user/subscription", FakeReply::silent());
    server.route("POST", "/v1/voices/add/o/v", FakeReply::text(500, "<html>"));
    server.route("GET", "/svc/api/voices", FakeReply::fixture(200, "voices.json"));
    server.route("POST", "/svc/api/report", FakeReply::text(200, ""));
    server.route("GET", "/svc/api/pronunciations", FakeReply::text(200, rulesReply(2)));
    server.route("POST", "/svc/api/pronunciations", FakeReply::text(200, ""));

    capturedQtMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureQtMessage);
    std::vector<std::string> shown;
    const auto showError = [&shown](std::exception_ptr error) {
        if (const auto apiError = test::exceptionAs<ElevenLabsClient::APIError>(error)) {
            shown.push_back(apiError->description().toStdString());
        }
    };
    ElevenLabsClient eleven(http, test::urlOf(server, ""));
    ElevenLabsClient quickEleven(quickHttp, test::urlOf(server, "")); // for the server that never answers
    // Reaches the same server through a URL written differently from urlOf's.
    ElevenLabsClient plainHttp(http, QUrl(QString::fromStdString("http://localhost:" + std::to_string(server.port()))));
    ServiceConfig relayConfig = config;
    relayConfig.relayCredential = credential;
    SpeechRelay relay(http, relayConfig);
    ElevenLabsClient::SharedVoice voice;
    voice.public_owner_id = QStringLiteral("o");
    voice.voice_id = QStringLiteral("v");
    voice.name = search;

    showError(test::awaitTask(eleven.voices(key)).error);
    showError(test::awaitTask(eleven.sharedVoices(key, search)).error);
    showError(test::awaitTask(quickEleven.subscription(key)).error);
    showError(test::awaitTask(eleven.addSharedVoice(key, voice)).error);
    showError(test::awaitTask(plainHttp.voices(key)).error);
    // The key with a CR LF appended is a value that can't go into a header and must also stay out
    // of logs.
    showError(test::awaitTask(eleven.voices(key + QStringLiteral("\r\n"))).error);
    EXPECT_EQ(test::awaitTask(relay.premiumVoices()).value.value_or(std::vector<ElevenLabsVoice>()).size(), 2u);
    EXPECT_EQ(send(*feedback, feedback->reportBody(sampleReading(), Feedback::Problem::Other, "", true)), std::nullopt);
    refresh(true);
    feedback->suggest(PronunciationRule { createUuid(), u"word", u"say" });
    EXPECT_TRUE(test::waitForRequests(server, 8));
    // The previous handler is restored before checking, so gtest's own output isn't captured.
    qInstallMessageHandler(previous);

    std::vector<std::string> lines = capturedQtMessages();
    for (const auto& line : logger.lines()) {
        lines.push_back(line.category + " " + line.message);
    }
    // The three lines are the report sent, the shared fixes fetched and the fix shared.
    EXPECT_EQ(logger.lines().size(), 3u);
    // Each of the six ElevenLabs calls ends in an APIError whose description is shown to the user.
    EXPECT_EQ(shown.size(), 6u);
    lines.insert(lines.end(), shown.begin(), shown.end());
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        // "whispering" alone checks that no part of the search text appears either.
        for (const QString& secret : { key, credential, search, QStringLiteral("whispering") }) {
            EXPECT_EQ(line.find(secret.toStdString()), std::string::npos);
        }
    }
    EXPECT_TRUE(other.requests().empty());
}

} // namespace
} // namespace sayloft
