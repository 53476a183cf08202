#pragma once

#include "common/CancellationFlag.h"
#include "common/HttpClient.h"
#include "settings/ElevenLabsRecords.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// The ElevenLabs account requests made with the user's own API key: the voices of the user's
// library, a search of the public voice library, adding a library voice, and the character usage.
// Every call takes the key and keeps nothing; the client holds only the HTTP client and the API
// origin (ServiceConfig::elevenLabsURL). Main thread; any number of calls may run at once, and the
// client must outlive none of them (nothing of it is used after a call's first suspension).
//
// Calls throw APIError (their texts are what users see), DecodingError for a 2xx reply of the
// wrong form, or RequestCancelled when the caller's flag was set. Nothing is retried or logged.
class ElevenLabsClient
{
public:
    using Voice = ElevenLabsVoice;
    using SharedVoice = ElevenLabsSharedVoice;
    using Subscription = ElevenLabsSubscription;

    class APIError : public std::exception
    {
    public:
        enum class Kind { QuotaExceeded, Http, Network, InvalidKey, BadAudio };

        // `message` is the server's own, bare.
        static APIError quotaExceeded(std::optional<QString> message);
        // `text` is shown as it is (it carries its own prefix, if any).
        static APIError http(int status, std::optional<QString> text);
        static APIError network(QString description);
        static APIError invalidKey();
        static APIError badAudio();

        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        const std::optional<QString>& text() const { return m_text; }
        // What the user sees.
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }

        bool operator==(const APIError& other) const
        {
            return m_kind == other.m_kind && m_status == other.m_status && m_text == other.m_text;
        }

    private:
        APIError(Kind kind, int status, std::optional<QString> text);

        Kind m_kind;
        int m_status = 0;
        std::optional<QString> m_text;
        std::string m_what;
    };

    static constexpr std::chrono::seconds kRequestTimeout { 20 };
    static constexpr const char* kKeyHeader = "xi-api-key";

    ElevenLabsClient(HttpClient& http, QUrl base);

    const QUrl& base() const { return m_base; }

    // At most the first 100 voices of the user's library, in the reply's order.
    QCoro::Task<std::vector<Voice>> voices(QString key, CancellationFlag cancellation = {});
    // At most 30 library voices, most used first; `search` is trimmed of spaces and tabs only.
    QCoro::Task<std::vector<SharedVoice>> sharedVoices(QString key, QString search, CancellationFlag cancellation = {});
    // Adds the voice to the user's library under its name; returns its id there.
    QCoro::Task<QString> addSharedVoice(QString key, SharedVoice voice, CancellationFlag cancellation = {});
    QCoro::Task<Subscription> subscription(QString key, CancellationFlag cancellation = {});

    // Sends a finished request; returns the body of a 2xx answer.
    QCoro::Task<QByteArray> send(HttpRequest request);

    // The error for an answer outside 200...299 (status 0: no HTTP answer), from its body.
    static APIError errorForStatus(int status, const QByteArray& body);
    // Throws what a request that ended without an answer means to the caller.
    [[noreturn]] static void throwFailure(const HttpFailure& failure);

    // The service's error message in a reply body: "detail" when it is a string, or the "message"
    // string of a "detail" object. Never fails.
    static std::optional<QString> serverMessage(const QByteArray& body);
    // Labels as one caption: absent and empty ones dropped, "_" as "-", lower case, the first
    // character capitalised, joined with ", ".
    static QString describe(const std::vector<std::optional<QString>>& labels);

private:
    HttpRequest request(const QUrl& url, const QString& key, CancellationFlag cancellation) const;

    HttpClient& m_http;
    QUrl m_base;
};

} // namespace sayloft
