/*
 * Asks the relay for its voice list with one request that carries the relay credential as a bearer
 * token, and turns every failure into an empty list, so callers only ever see a list.
 */
#include "settings/SpeechRelay.h"

#include "common/UrlPath.h"
#include "settings/StrictJson.h"

namespace sayloft {

SpeechRelay::SpeechRelay(HttpClient& http, const ServiceConfig& config)
    : m_http(http)
    , m_serviceURL(config.serviceURL)
    , m_credential(config.relayCredential)
{
}

QCoro::Task<std::vector<ElevenLabsVoice>> SpeechRelay::premiumVoices(CancellationFlag cancellation)
{
    // Both values were copied from the configuration at construction, so an empty one here means
    // nothing is sent at all.
    if (m_serviceURL.isEmpty() || m_credential.isEmpty()) {
        co_return std::vector<ElevenLabsVoice>();
    }
    HttpRequest request;
    request.url = UrlPath::appended(m_serviceURL, u"api/voices");
    request.credential = HttpCredential { "Authorization", QStringLiteral("Bearer ") + m_credential };
    request.timeout = kRequestTimeout;
    request.cancellation = std::move(cancellation);

    const HttpResult result = co_await m_http.fetch(std::move(request));
    const auto* response = std::get_if<HttpResponse>(&result);
    // A failed fetch holds no HttpResponse, and a response whose decodableBody gives nothing ends
    // the same way, in the empty list.
    const auto body = response ? response->decodableBody() : std::nullopt;
    if (!body) {
        co_return std::vector<ElevenLabsVoice>();
    }
    // A DecodingError from reading the reply becomes the empty list too.
    try {
        co_return ElevenLabsVoice::listFromReply(*body);
    } catch (const DecodingError&) {
        co_return std::vector<ElevenLabsVoice>();
    }
}

} // namespace sayloft
