#include "common/HttpClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace sayloft {

namespace {

// How often a running request looks at its cancellation flag.
constexpr auto kCancellationPoll = std::chrono::milliseconds(25);

QString timedOutText()
{
    return QStringLiteral("The request timed out.");
}

QString cancelledText()
{
    return QStringLiteral("Operation canceled");
}

bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isLoopbackAddress(const QString& host)
{
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The error Qt reports for an answer with this status (4xx and 5xx). Only that error means the
// answer is complete: a 2xx whose body fails to decompress, say, carries another one.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString withoutUserInfoOrQuery(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// The private parts of an address with their delimiters ("//user:password@", "?query",
// "#fragment") in every encoding Qt can spell them in, longest first. However Qt writes the whole
// address, it writes each part in one of these encodings next to its delimiter.
QStringList privatePartsOf(const QUrl& url)
{
    const QUrl::ComponentFormattingOption flags[] = { QUrl::EncodeSpaces, QUrl::EncodeUnicode, QUrl::EncodeDelimiters,
        QUrl::EncodeReserved, QUrl::DecodeReserved };
    std::vector<QUrl::ComponentFormattingOptions> encodings { QUrl::FullyDecoded };
    for (unsigned combination = 0; combination < 1u << std::size(flags); ++combination) {
        QUrl::ComponentFormattingOptions encoding = QUrl::PrettyDecoded;
        for (std::size_t i = 0; i < std::size(flags); ++i) {
            if (combination & (1u << i)) {
                encoding |= flags[i];
            }
        }
        encodings.push_back(encoding);
    }
    QStringList parts;
    for (const auto encoding : encodings) {
        const QString user = url.userName(encoding);
        const QString password = url.password(encoding);
        if (!user.isEmpty() || !password.isEmpty()) {
            parts << QStringLiteral("//") + user + QLatin1Char('@'); // the form without the password
            parts << QStringLiteral("//") + user + QLatin1Char(':') + password + QLatin1Char('@');
        }
        if (const QString query = url.query(encoding); !query.isEmpty()) {
            parts << QLatin1Char('?') + query;
        }
        if (const QString fragment = url.fragment(encoding); !fragment.isEmpty()) {
            parts << QLatin1Char('#') + fragment;
        }
    }
    parts.removeDuplicates();
    std::sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return parts;
}

} // namespace

QString HttpClient::errorText(QString text, const std::vector<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isValid()) {
            continue;
        }
        for (const QString& part : privatePartsOf(url)) {
            text.replace(part, part.startsWith(QLatin1Char('/')) ? QStringLiteral("//") : QString());
        }
    }
    static const QRegularExpression anyAddress(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    QString result;
    qsizetype last = 0;
    for (const auto& match : anyAddress.globalMatch(text)) {
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += withoutUserInfoOrQuery(QUrl(match.captured(), QUrl::TolerantMode));
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

std::optional<QByteArray> HttpResponse::decodableBody() const
{
    if (isBodyTooLarge) {
        return std::nullopt;
    }
    return body;
}

// One request in flight: the reply, its inactivity timer and cancellation poll, what has arrived,
// and the one coroutine waiting for news. Lives on the main thread; owned by the awaiting task.
class HttpStream::Exchange
{
public:
    // A request that was never sent.
    explicit Exchange(HttpFailure failure)
        : m_isFinished(true)
        , m_failure(std::move(failure))
    {
    }

    Exchange(QNetworkReply* reply, bool isStreamed, std::chrono::milliseconds timeout, CancellationFlag cancellation,
        QUrl url)
        : m_reply(reply)
        , m_isStreamed(isStreamed)
        , m_cancellation(std::move(cancellation))
        , m_url(std::move(url))
    {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
            touch();
            notify();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] {
            take();
            touch();
            notify();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context, [this] { touch(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_context, [this] { touch(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
            finish();
            notify();
        });
        // The manager deletes its replies when it goes away.
        QObject::connect(reply, &QObject::destroyed, &m_context, [this] {
            m_idleTimer.stop();
            m_cancellationPoll.stop();
            if (!m_isFinished) {
                m_isFinished = true;
                m_failure = HttpFailure { HttpFailure::Kind::Cancelled, cancelledText() };
            }
            notify();
        });

        m_idleTimer.setSingleShot(true);
        m_idleTimer.setInterval(timeout);
        QObject::connect(&m_idleTimer, &QTimer::timeout, &m_context, [this] { idle(); });
        m_idleTimer.start();
        m_cancellationPoll.setInterval(kCancellationPoll);
        QObject::connect(&m_cancellationPoll, &QTimer::timeout, &m_context, [this] {
            if (m_cancellation.isCancelled()) {
                end(Ending::Cancelled);
            }
        });
        m_cancellationPoll.start();
    }

    ~Exchange()
    {
        if (m_reply) {
            QObject::disconnect(m_reply, nullptr, &m_context, nullptr);
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool isFinished() const { return m_isFinished; }
    bool hasUnread() const { return !m_data.isEmpty(); }

    // Whether the answer's status is known (or the request has ended without one).
    bool hasAnswer() const
    {
        if (m_isFinished || !m_data.isEmpty()) {
            return true;
        }
        const int now = currentStatus();
        return now > 0 && !isRedirectStatus(now);
    }

    int status() const { return m_isFinished ? m_status : currentStatus(); }
    const std::optional<HttpFailure>& failure() const { return m_failure; }

    QByteArray takeUnread() { return std::exchange(m_data, {}); }

    HttpResult result()
    {
        if (m_failure) {
            return *m_failure;
        }
        return HttpResponse { m_status, takeUnread(), m_isBodyTooLarge };
    }

    // Suspends the awaiting coroutine until something happens to the request.
    auto change()
    {
        struct Awaiter
        {
            Exchange* exchange;
            bool await_ready() const noexcept { return exchange->m_isFinished; }
            void await_suspend(std::coroutine_handle<> waiter)
            {
                exchange->m_waiter = waiter;
                // A reader that caught up waits on the server again.
                if (!exchange->m_idleTimer.isActive()) {
                    exchange->m_idleTimer.start();
                }
            }
            void await_resume() const noexcept { }
        };
        return Awaiter { this };
    }

private:
    enum class Ending { None, Cancelled, TimedOut, TooLarge };

    int currentStatus() const
    {
        if (!m_reply) {
            return 0;
        }
        const QVariant value = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return value.isValid() ? value.toInt() : 0;
    }

    // Resumes the waiter from the event loop, never from inside a reply's signal.
    void notify()
    {
        if (!m_waiter) {
            return;
        }
        QMetaObject::invokeMethod(
            &m_context, [waiter = std::exchange(m_waiter, {})] { waiter.resume(); }, Qt::QueuedConnection);
    }

    void touch()
    {
        if (!m_isFinished) {
            m_idleTimer.start();
        }
    }

    void take()
    {
        if (!m_reply || m_ending != Ending::None) {
            return;
        }
        QByteArray piece = m_reply->readAll();
        if (!m_isStreamed && m_data.size() + piece.size() > HttpClient::kMaxBodyBytes) {
            m_data.clear();
            m_isBodyTooLarge = true;
            end(Ending::TooLarge);
            return;
        }
        m_data += piece;
    }

    void idle()
    {
        // A streamed body the reader has not caught up with is not the server's delay.
        if (m_isStreamed && !m_data.isEmpty() && !m_waiter) {
            return;
        }
        end(Ending::TimedOut);
    }

    void end(Ending ending)
    {
        if (m_isFinished || !m_reply) {
            return;
        }
        m_ending = ending;
        m_reply->abort(); // emits finished()
    }

    void finish()
    {
        if (m_isFinished) {
            return;
        }
        take();
        m_isFinished = true;
        m_idleTimer.stop();
        m_cancellationPoll.stop();
        m_status = currentStatus();
        switch (m_ending) {
        case Ending::Cancelled:
            m_failure = HttpFailure { HttpFailure::Kind::Cancelled, cancelledText() };
            return;
        case Ending::TimedOut:
            m_failure = HttpFailure { HttpFailure::Kind::TimedOut, timedOutText() };
            return;
        case Ending::TooLarge:
            return;
        case Ending::None:
            break;
        }
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::NoError || (m_status >= 400 && error == errorForStatus(m_status))) {
            return;
        }
        if (error == QNetworkReply::OperationCanceledError) {
            m_failure = HttpFailure { HttpFailure::Kind::Cancelled, cancelledText() };
            return;
        }
        m_failure = HttpFailure { HttpFailure::Kind::Network,
            HttpClient::errorText(m_reply->errorString(), { m_url, m_reply->url() }) };
    }

    QPointer<QNetworkReply> m_reply;
    bool m_isStreamed = false;
    CancellationFlag m_cancellation;
    QUrl m_url;
    QTimer m_idleTimer;
    QTimer m_cancellationPoll;

    QByteArray m_data; // the whole body so far, or (streamed) what the reader has not taken yet
    bool m_isBodyTooLarge = false;
    bool m_isFinished = false;
    int m_status = 0;
    Ending m_ending = Ending::None;
    std::optional<HttpFailure> m_failure;
    std::coroutine_handle<> m_waiter;

    // Receiver of every connection; declared last so that it goes first and cuts them all.
    QObject m_context;
};

HttpStream::HttpStream(std::unique_ptr<Exchange> exchange)
    : m_exchange(std::move(exchange))
{
}

HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

int HttpStream::status() const
{
    return m_exchange ? m_exchange->status() : 0;
}

std::optional<HttpFailure> HttpStream::failure() const
{
    return m_exchange ? m_exchange->failure() : std::nullopt;
}

QCoro::Task<QByteArray> HttpStream::read()
{
    // The exchange lives on the heap and outlives this call: its owner is suspended awaiting it.
    Exchange* exchange = m_exchange.get();
    if (!exchange) {
        co_return QByteArray();
    }
    while (!exchange->hasUnread() && !exchange->isFinished()) {
        co_await exchange->change();
    }
    co_return exchange->takeUnread();
}

HttpClient::HttpClient(QNetworkAccessManager& manager, double timeoutScale)
    : m_manager(manager)
    , m_timeoutScale(timeoutScale)
{
}

std::optional<QString> HttpClient::refusal(const HttpRequest& request)
{
    if (!request.credential) {
        return std::nullopt;
    }
    // A pasted line break would end the header early and start another one.
    if (hasControlCharacter(request.credential->value)
        || hasControlCharacter(QString::fromLatin1(request.credential->header))) {
        return QStringLiteral("the credential holds a control character");
    }
    const QString scheme = request.url.scheme().toLower();
    if (scheme == QLatin1String("https")
        || (scheme == QLatin1String("http") && isLoopbackAddress(request.url.host()))) {
        return std::nullopt;
    }
    return QStringLiteral("a credential is sent only over https");
}

std::unique_ptr<HttpStream::Exchange> HttpClient::start(HttpRequest request, bool isStreamed)
{
    if (auto why = refusal(request)) {
        return std::make_unique<HttpStream::Exchange>(HttpFailure { HttpFailure::Kind::Refused, *why });
    }
    if (request.cancellation.isCancelled()) {
        return std::make_unique<HttpStream::Exchange>(HttpFailure { HttpFailure::Kind::Cancelled, cancelledText() });
    }

    QNetworkRequest wire(request.url);
    for (const auto& [name, value] : request.headers) {
        wire.setRawHeader(name, value);
    }
    // Qt's default follows a redirect to another host; a secret must stay with its origin.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        request.credential ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (request.credential) {
        wire.setRawHeader(request.credential->header, request.credential->value.toUtf8());
    }

    const auto scaled = std::chrono::milliseconds(static_cast<std::int64_t>(
        std::max(1.0, std::round(static_cast<double>(request.timeout.count()) * m_timeoutScale))));

    QNetworkReply* reply = nullptr;
    if (request.method == "GET" && request.body.isEmpty()) {
        reply = m_manager.get(wire);
    } else if (request.method == "POST") {
        reply = m_manager.post(wire, request.body);
    } else {
        reply = m_manager.sendCustomRequest(wire, request.method, request.body);
    }
    return std::make_unique<HttpStream::Exchange>(
        reply, isStreamed, scaled, std::move(request.cancellation), std::move(request.url));
}

QCoro::Task<HttpResult> HttpClient::fetch(HttpRequest request)
{
    // Only the manager is used, before the first suspension; the rest lives in the exchange.
    auto exchange = start(std::move(request), false);
    while (!exchange->isFinished()) {
        co_await exchange->change();
    }
    co_return exchange->result();
}

QCoro::Task<HttpStream> HttpClient::open(HttpRequest request)
{
    auto exchange = start(std::move(request), true);
    while (!exchange->hasAnswer()) {
        co_await exchange->change();
    }
    co_return HttpStream(std::move(exchange));
}

} // namespace sayloft
