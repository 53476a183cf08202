#pragma once

#include "Pronunciations.h"
#include "common/HttpClient.h"
#include "common/ServiceConfig.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class Defaults;
class Logger;
class ReadingSettings;

// What the latest reading (or failed reading) was, for a problem report. Held in memory only.
// Texts are UTF-8.
struct LastReading
{
    double date = 0.0; // reference seconds
    std::string appName;
    std::optional<std::string> bundleID;
    std::string mode; // "highlight" or "mouse"
    std::string origin; // the text origin's label, or "failed: " and the error's message
    std::optional<std::string> firstSentence;
    std::optional<std::string> site; // the host of the web page under the pointer
};

// Anonymous problem reports and shared pronunciation fixes, both sent to the product web service
// under one install id. Without a service base URL nothing is ever sent. Main thread; created once
// by the composition root, which owns the defaults, the logger and the HTTP client it uses. Log
// lines go to the "feedback" category and hold no read text.
class Feedback : public QObject
{
    Q_OBJECT

public:
    // The report categories, in the order the report form offers them.
    enum class Problem { ReadInterface, SkippedText, WrongStart, ReadPastHighlight, Mispronounced, TooSlow, Other };
    static const std::vector<Problem>& allProblems();
    static std::string_view toString(Problem problem);
    static std::optional<Problem> problemFromString(std::string_view rawValue);

    // A report as sent: one flat JSON object of strings.
    using ReportBody = std::map<std::string, std::string>;

    static constexpr std::string_view kInstallIDKey = "feedbackInstallID";
    static constexpr std::string_view kSharedStampKey = "sharedPronunciationsAt";
    static constexpr std::chrono::seconds kReportTimeout { 15 };
    static constexpr std::chrono::seconds kSharedTimeout { 60 };
    static constexpr double kRefreshInterval = 86400.0; // seconds
    static constexpr std::size_t kMaxSharedRules = 5000;
    static constexpr std::int64_t kMaxNoteLength = 280; // user-perceived characters
    static constexpr std::int64_t kMaxSentenceLength = 400;

    // `currentDate` answers the wall-clock time in reference seconds.
    Feedback(HttpClient& http, const ServiceConfig& config, Defaults& defaults, Logger& logger,
        std::function<double()> currentDate, QObject* parent = nullptr);

    // The anonymous id of this installation; made and stored on first use.
    std::string installID();
    // The application's version, "dev" when the build has none.
    static std::string appVersion();
    bool canReport() const { return !m_serviceURL.isEmpty(); }

    ReportBody reportBody(const LastReading& reading, Problem problem, std::string_view note, bool includeSentence);
    // Nothing when the service accepted the report, else the sentence to show.
    QCoro::Task<std::optional<std::string>> send(ReportBody body);

    // Fetches the shared fixes into the settings, at most once a day unless forced. Every failure
    // is silent and changes nothing.
    QCoro::Task<> refreshShared(ReadingSettings& settings, bool force);
    // Sends one of the user's fixes in the background and returns at once; the outcome is ignored.
    void suggest(const PronunciationRule& rule);

private:
    // Whether the last successful fetch is recent enough to skip this one.
    bool isRefreshedRecently() const;
    HttpRequest serviceRequest(std::u16string_view path, std::chrono::seconds timeout) const;

    HttpClient& m_http;
    QUrl m_serviceURL;
    Defaults& m_defaults;
    Logger& m_logger;
    std::function<double()> m_currentDate;
};

} // namespace sayloft
