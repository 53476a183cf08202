/*
 * Builds anonymous problem reports from the last reading and posts them to the service, and
 * fetches and posts shared pronunciation fixes, all under one install id kept in the defaults. A
 * report is assembled by reportBody and then handed to send, which turns the HTTP outcome into
 * either nothing or a sentence for the user. refreshShared is rate-limited by a stamp in the
 * defaults, decodes the reply all or nothing, and replaces the settings' shared list. Coroutines
 * check a QPointer after each await, because the store or the settings may be destroyed while a
 * request runs.
 */
#include "settings/Feedback.h"

#include "Json.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "Uuid.h"
#include "common/AppIdentity.h"
#include "common/UrlPath.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"
#include "settings/StrictJson.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#ifndef SAYLOFT_VERSION
#define SAYLOFT_VERSION ""
#endif

namespace sayloft {

namespace {

// The order of this table is the order allProblems returns, and toString and problemFromString
// scan it linearly.
constexpr std::array<std::pair<Feedback::Problem, std::string_view>, 7> kProblemNames { {
    { Feedback::Problem::ReadInterface, "read-interface" },
    { Feedback::Problem::SkippedText, "skipped-text" },
    { Feedback::Problem::WrongStart, "wrong-start" },
    { Feedback::Problem::ReadPastHighlight, "read-past-highlight" },
    { Feedback::Problem::Mispronounced, "mispronounced" },
    { Feedback::Problem::TooSlow, "too-slow" },
    { Feedback::Problem::Other, "other" },
} };

// The shared fixes of a reply: {"rules": [{"word": text, "sayAs": text}, ...]}, all or nothing.
std::vector<std::pair<QString, QString>> sharedRules(const QByteArray& body)
{
    const auto reply = StrictJson::object(body);
    std::vector<std::pair<QString, QString>> rules;
    for (const auto& element : StrictJson::requiredArray(reply, "rules")) {
        const auto& rule = StrictJson::object(element);
        // Pairs are (word, sayAs), in the reply's order; one bad element throws out of the loop,
        // so a partial list never reaches the caller.
        rules.emplace_back(StrictJson::requiredString(rule, "word"), StrictJson::requiredString(rule, "sayAs"));
    }
    return rules;
}

QByteArray compactJson(const nlohmann::json& value)
{
    return QByteArray::fromStdString(Json::dump(value));
}

} // namespace

const std::vector<Feedback::Problem>& Feedback::allProblems()
{
    // Built once, on the first call, from the table's order.
    static const std::vector<Problem> problems = [] {
        std::vector<Problem> all;
        for (const auto& [problem, name] : kProblemNames) {
            all.push_back(problem);
        }
        return all;
    }();
    return problems;
}

std::string_view Feedback::toString(Problem problem)
{
    for (const auto& [known, name] : kProblemNames) {
        if (known == problem) {
            return name;
        }
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return {};
}

std::optional<Feedback::Problem> Feedback::problemFromString(std::string_view rawValue)
{
    // The match is exact and case-sensitive: "too-slow" gives TooSlow, while "Too-Slow" gives
    // nothing.
    for (const auto& [problem, name] : kProblemNames) {
        if (name == rawValue) {
            return problem;
        }
    }
    return std::nullopt;
}

Feedback::Feedback(HttpClient& http, const ServiceConfig& config, Defaults& defaults, Logger& logger,
    std::function<double()> currentDate, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_serviceURL(config.serviceURL)
    , m_defaults(defaults)
    , m_logger(logger)
    , m_currentDate(std::move(currentDate))
{
}

std::string Feedback::installID()
{
    // A stored value that is not a string is ignored and overwritten with a fresh id.
    if (const auto stored = m_defaults.value(kInstallIDKey)) {
        if (const auto* text = stored->get<std::string>()) {
            return *text;
        }
    }
    std::string id = createUuid();
    // Stored so that later reports and suggestions carry the same id.
    m_defaults.setValue(kInstallIDKey, id);
    return id;
}

std::string Feedback::appVersion()
{
    constexpr std::string_view version = SAYLOFT_VERSION;
    return version.empty() ? std::string("dev") : std::string(version);
}

Feedback::ReportBody Feedback::reportBody(
    const LastReading& reading, Problem problem, std::string_view note, bool includeSentence)
{
    // Keys are distinct and the map keeps them sorted, so the JSON object has the same key order
    // on every send.
    ReportBody body {
        { "install", installID() },
        { "app", reading.appName },
        { "problem", std::string(toString(problem)) },
        { "mode", reading.mode },
        { "origin", reading.origin },
        { "version", appVersion() },
    };
    if (reading.site) {
        body.emplace("site", *reading.site);
    }
    const std::u16string noteText = Unicode::fromUtf8(note);
    const std::u16string_view trimmed = Unicode::trimWhitespaceAndNewlines(noteText);
    // A note of only spaces and newlines is left out entirely. A longer one is cut after its first
    // 280 user-perceived characters, so a composed character is never split.
    if (!trimmed.empty()) {
        body.emplace("note", Unicode::toUtf8(UTF16Text::composedPrefix(trimmed, kMaxNoteLength)));
    }
    // Sent only when the caller asks for it and a sentence exists; it is not trimmed, only cut to
    // 400 characters.
    if (includeSentence && reading.firstSentence) {
        body.emplace("sentence",
            Unicode::toUtf8(UTF16Text::composedPrefix(Unicode::fromUtf8(*reading.firstSentence), kMaxSentenceLength)));
    }
    return body;
}

HttpRequest Feedback::serviceRequest(std::u16string_view path, std::chrono::seconds timeout) const
{
    HttpRequest request;
    request.url = UrlPath::appended(m_serviceURL, path);
    request.timeout = timeout;
    return request;
}

QCoro::Task<std::optional<std::string>> Feedback::send(ReportBody body)
{
    // Without a service URL, the sentence comes back without any network call.
    if (!canReport()) {
        co_return std::string("Reports aren't available yet.");
    }
    HttpRequest request = serviceRequest(u"api/report", kReportTimeout);
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = compactJson(nlohmann::json(body));

    // The store may be destroyed during the await; only the log line needs it afterwards.
    QPointer<Feedback> self(this);
    const HttpResult result = co_await m_http.fetch(std::move(request));
    const auto* response = std::get_if<HttpResponse>(&result);
    // No HttpResponse means the server was never reached, as opposed to answering with an error.
    if (!response) {
        co_return std::string("Couldn't reach the server. Try again later.");
    }
    if (self) {
        m_logger.notice(
            LogCategory::kFeedback, "feedback: report sent (HTTP " + std::to_string(response->status) + ")");
    }
    // Only 200 counts as accepted: for example, 201 or 500 both give "The report wasn't accepted."
    switch (response->status) {
    case 200:
        co_return std::nullopt;
    case 429:
        co_return std::string("That's a lot of reports today. Try again tomorrow.");
    default:
        co_return std::string("The report wasn't accepted.");
    }
}

bool Feedback::isRefreshedRecently() const
{
    const auto stored = m_defaults.value(kSharedStampKey);
    const auto* stamp = stored ? stored->get<DefaultsDate>() : nullptr;
    if (!stamp) {
        return false;
    }
    // A stamp a little ahead (clocks disagree) still counts as recent; one more than a day ahead comes
    // from a wrong clock and would otherwise stop every fetch until that date.
    const double elapsed = m_currentDate() - stamp->referenceSeconds;
    // With a stamp 10 hours old, elapsed is 36000, which is under 86400, so the fetch is skipped.
    // A stamp two days ahead gives -172800, which is below -86400, so the fetch goes ahead.
    return elapsed < kRefreshInterval && elapsed >= -kRefreshInterval;
}

QCoro::Task<> Feedback::refreshShared(ReadingSettings& settings, bool force)
{
    // force bypasses only the daily check; a missing service URL still stops it.
    if (!canReport() || (!force && isRefreshedRecently())) {
        co_return;
    }
    QPointer<Feedback> self(this);
    QPointer<ReadingSettings> target(&settings);
    const HttpResult result = co_await m_http.fetch(serviceRequest(u"api/pronunciations", kSharedTimeout));
    // When either object is gone, nothing is stamped and nothing changes.
    if (!self || !target) {
        co_return;
    }
    // The status is not looked at: any answer whose body is a list of fixes is used.
    const auto* response = std::get_if<HttpResponse>(&result);
    const auto body = response ? response->decodableBody() : std::nullopt;
    if (!body) {
        co_return;
    }
    std::vector<std::pair<QString, QString>> fetched;
    try {
        fetched = sharedRules(*body);
    } catch (const DecodingError&) {
        co_return;
    }

    // Stamped only after a successful decode, so a failed or undecodable answer lets the next call
    // try again.
    m_defaults.setValue(kSharedStampKey, DefaultsDate { m_currentDate() });
    // With 6000 fetched fixes, the first 5000 are kept, while the log line still reports 6000.
    const std::size_t kept = std::min(fetched.size(), kMaxSharedRules);
    std::vector<PronunciationRule> rules;
    rules.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        // Each refresh gives every fix a new id, so ids of shared fixes do not carry over from one
        // refresh to the next.
        rules.push_back(
            PronunciationRule { createUuid(), fetched[i].first.toStdU16String(), fetched[i].second.toStdU16String() });
    }
    target->setSharedPronunciations(std::move(rules));
    m_logger.notice(
        LogCategory::kFeedback, "feedback: " + std::to_string(fetched.size()) + " shared pronunciation fixes");
}

void Feedback::suggest(const PronunciationRule& rule)
{
    if (!canReport()) {
        return;
    }
    HttpRequest request = serviceRequest(u"api/pronunciations", kSharedTimeout);
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = compactJson(nlohmann::json {
        { "install", installID() }, { "word", Unicode::toUtf8(rule.word) }, { "sayAs", Unicode::toUtf8(rule.sayAs) } });
    // Not tied to this object: the request runs to its end, and its outcome is dropped.
    QCoro::connect(m_http.fetch(std::move(request)), this, [](const HttpResult&) {});
    // Logged when the request starts, whatever its outcome.
    m_logger.notice(LogCategory::kFeedback, "feedback: shared a pronunciation fix");
}

} // namespace sayloft
