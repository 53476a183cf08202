#pragma once

#include "common/CancellationFlag.h"
#include "common/HttpClient.h"
#include "common/ServiceConfig.h"
#include "settings/ElevenLabsRecords.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <vector>

namespace sayloft {

// The voices that the product web service's speech relay speaks with, listed for the voices page.
// Needs the service base URL and the relay credential; without either the list is empty and nothing
// is sent. Keeps no state; main thread; calls may overlap, and the object must outlive none of them.
class SpeechRelay
{
public:
    static constexpr std::chrono::seconds kRequestTimeout { 60 };

    SpeechRelay(HttpClient& http, const ServiceConfig& config);

    // The relay's voices in its order. Never fails: every failure (no configuration, no answer, a
    // body that is not a voice list, cancellation) gives the empty list. The status is not examined.
    QCoro::Task<std::vector<ElevenLabsVoice>> premiumVoices(CancellationFlag cancellation = {});

private:
    HttpClient& m_http;
    QUrl m_serviceURL;
    QString m_credential;
};

} // namespace sayloft
