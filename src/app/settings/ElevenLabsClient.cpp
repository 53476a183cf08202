/*
 * Sends the ElevenLabs account requests and turns their replies into records or exceptions. Each
 * public call builds a URL under the base, encodes its query with withQuery, and adds the key
 * header, timeout and cancellation flag through request(). It then sends the request through
 * send() and decodes the body with the record types. send() turns a missing answer into an
 * exception through throwFailure, and a status outside 2xx into one through errorForStatus, which
 * reads the service's own message with serverMessage. describe() builds a voice's caption from its
 * labels.
 */
#include "settings/ElevenLabsClient.h"

#include "Json.h"
#include "TextBreaks.h"
#include "common/UrlPath.h"
#include "settings/SpacesAndTabs.h"
#include "settings/StrictJson.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace sayloft {

namespace {

using Query = std::vector<std::pair<QString, QString>>;

// Each value fully percent-encoded, so that "&", "=", "+" or "#" in a search stays in its value.
QUrl withQuery(QUrl url, const Query& items)
{
    // Names are appended as they are, since every name here is a fixed literal; only values are
    // encoded. For example, search "rock & roll" becomes "search=rock%20%26%20roll".
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) {
            query += QLatin1Char('&');
        }
        query += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    // The string is already percent-encoded, and TolerantMode keeps its %XX sequences as they are.
    url.setQuery(query, QUrl::TolerantMode);
    return url;
}

QByteArray decodable(const HttpResponse& response)
{
    // An empty result from decodableBody means the body was too large, and it becomes a
    // DecodingError.
    auto body = response.decodableBody();
    if (!body) {
        throw DecodingError("the reply is too large");
    }
    return *body;
}

// The one-grapheme head of `text` in upper case, the rest unchanged.
QString capitalised(const QString& text)
{
    // Break positions count UTF-16 units, which match QString indices. When there is no first
    // break (kDone, as for empty text), the whole text counts as the head. A letter followed by a
    // combining mark is one grapheme, so both units are upper-cased together.
    const std::u16string units = text.toStdU16String();
    TextBreaks graphemes(BreakKind::Grapheme, units);
    const auto end = graphemes.following(0);
    const qsizetype head = end == TextBreaks::kDone ? text.size() : static_cast<qsizetype>(end);
    return text.left(head).toUpper() + text.mid(head);
}

} // namespace

// m_what is built from description() in the initializer list; this works because m_kind, m_status
// and m_text are declared before m_what and so are set first.
ElevenLabsClient::APIError::APIError(Kind kind, int status, std::optional<QString> text)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
    , m_what(description().toStdString())
{
}

ElevenLabsClient::APIError ElevenLabsClient::APIError::quotaExceeded(std::optional<QString> message)
{
    return APIError(Kind::QuotaExceeded, 0, std::move(message));
}

ElevenLabsClient::APIError ElevenLabsClient::APIError::http(int status, std::optional<QString> text)
{
    return APIError(Kind::Http, status, std::move(text));
}

ElevenLabsClient::APIError ElevenLabsClient::APIError::network(QString description)
{
    return APIError(Kind::Network, 0, std::move(description));
}

ElevenLabsClient::APIError ElevenLabsClient::APIError::invalidKey()
{
    return APIError(Kind::InvalidKey, 0, std::nullopt);
}

ElevenLabsClient::APIError ElevenLabsClient::APIError::badAudio()
{
    return APIError(Kind::BadAudio, 0, std::nullopt);
}

QString ElevenLabsClient::APIError::description() const
{
    // Examples: Http with status 500 and no text gives "ElevenLabs error (HTTP 500)", and Network
    // with "timeout" gives "Can't reach ElevenLabs (timeout)".
    switch (m_kind) {
    case Kind::QuotaExceeded:
        return m_text ? QStringLiteral("ElevenLabs: ") + *m_text
                      : QStringLiteral("ElevenLabs character quota or rate limit reached");
    case Kind::Http:
        return m_text ? *m_text : QStringLiteral("ElevenLabs error (HTTP %1)").arg(m_status);
    case Kind::Network:
        return QStringLiteral("Can't reach ElevenLabs (") + m_text.value_or(QString()) + QLatin1Char(')');
    case Kind::InvalidKey:
        return QStringLiteral("ElevenLabs rejected the API key");
    case Kind::BadAudio:
        return QStringLiteral("ElevenLabs returned unreadable audio");
    }
    // This is reached only for a value outside the listed kinds.
    return QString();
}

ElevenLabsClient::ElevenLabsClient(HttpClient& http, QUrl base)
    : m_http(http)
    , m_base(std::move(base))
{
}

HttpRequest ElevenLabsClient::request(const QUrl& url, const QString& key, CancellationFlag cancellation) const
{
    HttpRequest result;
    result.url = url;
    result.credential = HttpCredential { kKeyHeader, key };
    result.timeout = kRequestTimeout;
    result.cancellation = std::move(cancellation);
    return result;
}

QCoro::Task<std::vector<ElevenLabsClient::Voice>> ElevenLabsClient::voices(QString key, CancellationFlag cancellation)
{
    // Only one page is asked for, so a library of more than 100 voices is cut to its first 100.
    const QUrl url = withQuery(
        UrlPath::appended(m_base, u"v2/voices"), { { QStringLiteral("page_size"), QStringLiteral("100") } });
    const QByteArray body = co_await send(request(url, key, std::move(cancellation)));
    co_return Voice::listFromReply(body);
}

QCoro::Task<std::vector<ElevenLabsClient::SharedVoice>> ElevenLabsClient::sharedVoices(
    QString key, QString search, CancellationFlag cancellation)
{
    // Results are sorted by one year of usage. The search term is added only when something
    // remains after trimming, so a blank search lists the most used voices.
    Query query { { QStringLiteral("page_size"), QStringLiteral("30") },
        { QStringLiteral("sort"), QStringLiteral("usage_character_count_1y") } };
    const QString trimmed = trimmedOfSpacesAndTabs(search);
    if (!trimmed.isEmpty()) {
        query.emplace_back(QStringLiteral("search"), trimmed);
    }
    const QUrl url = withQuery(UrlPath::appended(m_base, u"v1/shared-voices"), query);
    const QByteArray body = co_await send(request(url, key, std::move(cancellation)));
    co_return SharedVoice::listFromReply(body);
}

QCoro::Task<QString> ElevenLabsClient::addSharedVoice(QString key, SharedVoice voice, CancellationFlag cancellation)
{
    // Both ids come from a server reply: each must stay one segment of this path.
    std::optional<QUrl> url = UrlPath::withSegment(UrlPath::appended(m_base, u"v1/voices/add"), voice.public_owner_id);
    if (url) {
        url = UrlPath::withSegment(*url, voice.voice_id);
    }
    if (!url) {
        throw APIError::network(QStringLiteral("the voice's id cannot be used in an address"));
    }
    HttpRequest post = request(*url, key, std::move(cancellation));
    post.method = "POST";
    post.headers.emplace_back("Content-Type", "application/json");
    post.body = QByteArray::fromStdString(Json::dump(nlohmann::json { { "new_name", voice.name.toStdString() } }));
    const QByteArray body = co_await send(std::move(post));
    // The reply must be an object with a string "voice_id", which is the new id in the user's
    // library.
    co_return StrictJson::requiredString(StrictJson::object(body), "voice_id");
}

QCoro::Task<ElevenLabsClient::Subscription> ElevenLabsClient::subscription(QString key, CancellationFlag cancellation)
{
    const QUrl url = UrlPath::appended(m_base, u"v1/user/subscription");
    const QByteArray body = co_await send(request(url, key, std::move(cancellation)));
    co_return Subscription::fromJson(StrictJson::object(body));
}

QCoro::Task<QByteArray> ElevenLabsClient::send(HttpRequest request)
{
    const HttpResult result = co_await m_http.fetch(std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&result)) {
        throwFailure(*failure);
    }
    const auto& response = std::get<HttpResponse>(result);
    // Any status from 200 through 299 counts as success (204 included); every other status, 300
    // included, is thrown as the result of errorForStatus.
    if (response.status >= 200 && response.status <= 299) {
        co_return decodable(response);
    }
    throw errorForStatus(response.status, response.body);
}

ElevenLabsClient::APIError ElevenLabsClient::errorForStatus(int status, const QByteArray& body)
{
    // 401 and 403 always mean the key was rejected, whatever the body says. 402 and 429 report the
    // server's message bare, because quotaExceeded adds its own prefix.
    switch (status) {
    case 401:
    case 403:
        return APIError::invalidKey();
    case 402:
    case 429:
        return APIError::quotaExceeded(serverMessage(body));
    default:
        break;
    }
    const auto message = serverMessage(body);
    // Example: status 500 with {"detail":"Busy"} gives the text "ElevenLabs: Busy"; with no
    // message, the text is empty and description() falls back to "ElevenLabs error (HTTP 500)".
    return APIError::http(status, message ? std::optional(QStringLiteral("ElevenLabs: ") + *message) : std::nullopt);
}

void ElevenLabsClient::throwFailure(const HttpFailure& failure)
{
    // Cancellation gets its own exception so that callers can tell it apart from an unreachable
    // service.
    if (failure.kind == HttpFailure::Kind::Cancelled) {
        throw RequestCancelled();
    }
    throw APIError::network(failure.message);
}

std::optional<QString> ElevenLabsClient::serverMessage(const QByteArray& body)
{
    // A body that does not parse, or that parses to something other than an object, gives nothing.
    const auto parsed = Json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto detail = parsed->find("detail");
    if (detail == parsed->end()) {
        return std::nullopt;
    }
    // {"detail":{"message":"Bad key"}} and {"detail":"Bad key"} both give "Bad key".
    const auto text = detail->is_object() ? Json::string(*detail, "message") : Json::string(*parsed, "detail");
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

QString ElevenLabsClient::describe(const std::vector<std::optional<QString>>& labels)
{
    QStringList texts;
    for (const auto& label : labels) {
        if (!label) {
            continue;
        }
        // Example: "british", an absent label and "middle_aged" become "british" and
        // "middle-aged", which are then joined as "British, middle-aged".
        const QString text = QString(*label).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
        if (!text.isEmpty()) {
            texts.push_back(text);
        }
    }
    if (texts.isEmpty()) {
        return QString();
    }
    // Only the first grapheme of the first caption is capitalised; the later ones stay in lower
    // case.
    texts.front() = capitalised(texts.front());
    return texts.join(QStringLiteral(", "));
}

} // namespace sayloft
