/*
 * Streams one utterance's synthesis: stream() builds the route's request, opens it, and for a
 * non-2xx status reads a bounded error body and throws the route's error. On success the body goes
 * through a PcmChunker, and each chunk, as float samples, reaches the handler while the reply
 * still arrives. After every await and every handed chunk it checks that this object lives and the
 * caller has not cancelled. A clean end stamps m_lastRequestAt, which warmUp() checks, and stamps
 * itself, to skip its account request after recent traffic.
 */
#include "speech/ElevenLabsStreaming.h"

#include "Clock.h"
#include "Json.h"
#include "UTF16Text.h"
#include "common/UrlPath.h"
#include "log/Logger.h"
#include "settings/ElevenLabsClient.h"
#include "speech/PcmChunker.h"

#include <QPointer>
#include <QtEndian>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sayloft {

namespace {

using APIError = ElevenLabsClient::APIError;

// Whole milliseconds from `start` to `end`.
unsigned long long wholeMilliseconds(double start, double end)
{
    // Negative spans count as 0; from 10.0 to 10.2467 gives floor(246.7) = 246.
    return static_cast<unsigned long long>(std::floor(std::max(0.0, end - start) * 1000.0));
}

// The relay's failures carry their own text to show under "error"; a blank one would show the
// user nothing, so it counts as none.
APIError relayError(int status, const QByteArray& body)
{
    // A body that is not a JSON object, or whose error field is missing or blank, gets the generic
    // text below.
    const auto parsed = Json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (parsed && parsed->is_object()) {
        if (const auto text = Json::string(*parsed, "error")) {
            const QString description = QString::fromStdString(*text);
            if (!description.trimmed().isEmpty()) {
                return APIError::http(status, description);
            }
        }
    }
    return APIError::http(status, QStringLiteral("Premium voices are unavailable right now"));
}

QCoro::Task<> ignoringFailure(QCoro::Task<ElevenLabsClient::Subscription> request)
{
    try {
        co_await std::move(request);
    } catch (...) {
        // Only the connection it opens matters.
    }
}

} // namespace

HttpStreamError::HttpStreamError(HttpFailure failure)
    : m_failure(std::move(failure))
    , m_what(m_failure.message.toStdString())
{
}

ElevenLabsStreaming::ElevenLabsStreaming(
    HttpClient& http, ElevenLabsClient& account, const Clock& clock, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_account(account)
    , m_clock(clock)
    , m_logger(logger)
    , m_lastRequestAt(-std::numeric_limits<double>::infinity())
{
}

HttpRequest ElevenLabsStreaming::request(
    const QString& text, const ElevenLabsRoute& route, const QString& voiceID, const QString& model, double speed) const
{
    HttpRequest result;
    result.method = "POST";
    result.headers.emplace_back("Content-Type", "application/json");
    result.timeout = kRequestTimeout;
    nlohmann::json body;
    if (const auto* own = std::get_if<ElevenLabsRoute::OwnKey>(&route.value)) {
        // The voice id comes from a server reply or the settings: it must stay one path segment.
        const auto voice = UrlPath::withSegment(UrlPath::appended(m_account.base(), u"v1/text-to-speech"), voiceID);
        // An id that cannot be one path segment fails before anything is sent.
        if (!voice) {
            throw APIError::network(QStringLiteral("the voice's id cannot be used in an address"));
        }
        result.url = UrlPath::appended(*voice, u"stream");
        result.url.setQuery(QStringLiteral("output_format=pcm_24000"));
        result.credential = HttpCredential { ElevenLabsClient::kKeyHeader, own->key };
        // The own-key route sends the model and puts the speed in the voice settings; the relay
        // takes the voice id, no model, and a top-level speed.
        body = { { "text", text.toStdString() }, { "model_id", model.toStdString() },
            { "voice_settings", { { "stability", 0.5 }, { "similarity_boost", 0.75 }, { "speed", speed } } } };
    } else {
        const auto& premium = std::get<ElevenLabsRoute::Premium>(route.value);
        result.url = UrlPath::appended(premium.service, u"api/tts");
        result.credential = HttpCredential { "Authorization", QStringLiteral("Bearer ") + premium.credential };
        body = { { "text", text.toStdString() }, { "voice_id", voiceID.toStdString() }, { "speed", speed } };
    }
    result.body = QByteArray::fromStdString(Json::dump(body));
    return result;
}

bool ElevenLabsStreaming::isEnd(const QByteArray& piece, const HttpStream& reply)
{
    // Only an empty piece can end the body; the reply's failure then tells a clean end from a
    // cancel or a broken stream.
    if (!piece.isEmpty()) {
        return false;
    }
    const auto failure = reply.failure();
    if (!failure) {
        return true;
    }
    if (failure->kind == HttpFailure::Kind::Cancelled) {
        throw RequestCancelled();
    }
    throw HttpStreamError(*failure);
}

QCoro::Task<> ElevenLabsStreaming::stream(QString text, ElevenLabsRoute route, QString voiceID, QString model,
    double speed, ChunkHandler onChunk, CancellationFlag cancellation)
{
    HttpRequest wire = request(text, route, voiceID, model, speed);
    wire.cancellation = cancellation;
    const bool isRelay = route.isPremium();
    const double start = m_clock.now();
    const QPointer<ElevenLabsStreaming> self(this);
    // Throws when this object is gone or the caller cancelled; called after every await and every
    // handed chunk.
    const auto ensureWanted = [&self, &cancellation] {
        if (!self || cancellation.isCancelled()) {
            throw RequestCancelled();
        }
    };

    HttpStream reply = co_await m_http.open(std::move(wire));
    ensureWanted();
    const int status = reply.status();
    // Status 0 with a failure means no reply; status 0 without one falls into the error branch
    // below.
    if (status == 0) {
        if (const auto failure = reply.failure()) {
            ElevenLabsClient::throwFailure(*failure);
        }
    }

    if (status < 200 || status > 299) {
        QByteArray body;
        // Reads until the body passes the limit, so it may overshoot by a piece: two 3000-byte
        // pieces make 6000 bytes, cut to 4097.
        while (body.size() <= kErrorBodyLimit) {
            const QByteArray piece = co_await reply.read();
            ensureWanted();
            if (isEnd(piece, reply)) {
                break;
            }
            body += piece;
        }
        body.truncate(kErrorBodyLimit + 1);
        // The relay's errors carry their own text; ElevenLabs statuses map through the account
        // client.
        throw isRelay ? relayError(status, body) : ElevenLabsClient::errorForStatus(status, body);
    }

    PcmChunker chunker;
    for (;;) {
        const QByteArray piece = co_await reply.read();
        ensureWanted();
        if (isEnd(piece, reply)) {
            break;
        }
        chunker.append(piece);
        for (;;) {
            // Read before next() consumes the chunk, so only the stream's first chunk logs its
            // latency.
            const bool isFirst = chunker.isFirst();
            const auto chunk = chunker.next();
            if (!chunk) {
                break;
            }
            AudioBuffer buffer = pcmBuffer(*chunk);
            if (isFirst) {
                m_logger.notice(kLogCategory,
                    "stream: first audio after " + std::to_string(wholeMilliseconds(start, m_clock.now())) + " ms ("
                        + std::to_string(UTF16Text::composedCount(text.toStdU16String())) + " chars, model "
                        + model.toStdString() + ")");
            }
            onChunk(std::move(buffer));
            // The handler may cancel, so the check follows each chunk.
            ensureWanted();
        }
    }
    // Bytes left at the end that made no full chunk; if fewer than 2, pcmBuffer() throws badAudio.
    if (const auto rest = chunker.rest()) {
        onChunk(pcmBuffer(*rest));
        ensureWanted();
    }
    m_logger.notice(kLogCategory,
        "stream: done in " + std::to_string(wholeMilliseconds(start, m_clock.now())) + " ms, "
            + std::to_string(chunker.delivered()) + " bytes");
    // Reached only on a clean end; a thrown error leaves the stamp as it was.
    m_lastRequestAt = m_clock.now();
}

AudioBuffer ElevenLabsStreaming::pcmBuffer(QByteArrayView bytes)
{
    if (bytes.size() < 2) {
        throw APIError::badAudio();
    }
    // Integer division drops a trailing odd byte: 4801 bytes give 2400 frames.
    const auto frames = static_cast<std::size_t>(bytes.size() / 2);
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    AudioBuffer buffer;
    buffer.sampleRate = 24000;
    buffer.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Scaled into [-1, 1): raw -32768 gives -1.0, 32767 gives about 0.99997.
        buffer.samples[i] = static_cast<float>(qFromLittleEndian<qint16>(data + 2 * i)) / 32768.0f;
    }
    return buffer;
}

void ElevenLabsStreaming::warmUp(QString key)
{
    const double now = m_clock.now();
    // Last at 100 s: a call at 115 s returns, at 121 s it sends; the stamp is set at once, so
    // calls within the next 20 s send nothing.
    if (!(now - m_lastRequestAt > kWarmUpAfterSeconds)) {
        return;
    }
    m_lastRequestAt = now;
    QCoro::connect(ignoringFailure(m_account.subscription(std::move(key))), this, [] {});
}

QString ElevenLabsStreaming::errorDescription(const std::exception_ptr& error)
{
    if (!error) {
        return QString();
    }
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.description();
    } catch (const HttpStreamError& streamError) {
        return streamError.failure().message;
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

bool ElevenLabsStreaming::isCancellation(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const RequestCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace sayloft
