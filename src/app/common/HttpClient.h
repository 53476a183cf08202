#pragma once

#include "common/CancellationFlag.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QNetworkAccessManager;

namespace sayloft {

// A secret that authorises a request, carried in one header ("xi-api-key", "Authorization").
// The client sends it only over https (plain http only to a loopback address), never after a
// redirect to another origin, and refuses one that holds a control character.
struct HttpCredential
{
    QByteArray header;
    QString value; // sent as UTF-8, exactly as given
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<HttpCredential> credential;
    QByteArray body;
    // Inactivity time-out: the request fails when nothing moves for this long while it waits.
    std::chrono::milliseconds timeout { std::chrono::seconds(60) };
    CancellationFlag cancellation;
};

// An answer with an HTTP status, whatever the status (4xx and 5xx included).
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    // The body passed HttpClient::kMaxBodyBytes and was dropped; it counts as undecodable.
    bool isBodyTooLarge = false;

    // The body when it can be decoded: absent when it was too large.
    std::optional<QByteArray> decodableBody() const;

    bool operator==(const HttpResponse&) const = default;
};

// A request that ended without a (complete) answer.
struct HttpFailure
{
    enum class Kind {
        Refused, // unsafe to send; nothing left this machine
        Cancelled, // the caller's cancellation flag was set
        TimedOut, // the inactivity time-out passed
        Network, // the transport failed: no connection, a cut body, a refused redirect ...
    };
    Kind kind = Kind::Network;
    // Qt's text, with user info and query removed from any address in it; ours for the first three kinds.
    QString message;

    bool operator==(const HttpFailure&) const = default;
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// Thrown by clients that report errors as exceptions when their caller cancelled the request, so
// that a cancelled task ends quietly instead of showing an error.
class RequestCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "the request was cancelled"; }
};

// A streamed answer: the status first, then the body piece by piece as it arrives. Owned by the one
// task that reads it, on the main thread; destroying it aborts a transfer still running.
class HttpStream
{
public:
    class Exchange;

    explicit HttpStream(std::unique_ptr<Exchange> exchange);
    HttpStream(HttpStream&&) noexcept;
    HttpStream& operator=(HttpStream&&) noexcept;
    ~HttpStream();

    // The answer's status; 0 when the request failed before one arrived.
    int status() const;
    // Why the request or its body ended early; absent while it goes well and after a complete body.
    std::optional<HttpFailure> failure() const;
    // The body bytes that arrived since the last read, waiting (within the time-out) when none has;
    // empty at the end of the body or after a failure (failure() then tells which).
    QCoro::Task<QByteArray> read();

private:
    std::unique_ptr<Exchange> m_exchange;
};

// The one way the program talks HTTP: every network component sends through this client, which
// lives on the main thread and uses one QNetworkAccessManager that its owner passes in. Requests
// are awaited, never blocking the thread.
class HttpClient
{
public:
    // Longest whole body kept; a longer one is dropped (HttpResponse::isBodyTooLarge).
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    // `timeoutScale` multiplies every request's time-out (tests use a small one).
    explicit HttpClient(QNetworkAccessManager& manager, double timeoutScale = 1.0);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and waits for the whole body.
    QCoro::Task<HttpResult> fetch(HttpRequest request);
    // Sends the request and returns once its status is known or it has failed.
    QCoro::Task<HttpStream> open(HttpRequest request);

    // Why the request must not be sent; absent when it may go. fetch() and open() check this first.
    static std::optional<QString> refusal(const HttpRequest& request);
    // `text` with user info, query and fragment removed from every address in it: Qt's error texts
    // may quote what they fetched, and a search text or a password must not travel on into messages
    // and logs. The parts of `urls` go in whatever form Qt spells the address (any formatting
    // options, any encoding, blanks included); any other address is found by its scheme and ends at
    // the first blank or quote.
    static QString errorText(QString text, const std::vector<QUrl>& urls);

private:
    std::unique_ptr<HttpStream::Exchange> start(HttpRequest request, bool isStreamed);

    QNetworkAccessManager& m_manager;
    double m_timeoutScale;
};

} // namespace sayloft
