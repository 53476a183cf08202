#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <vector>

namespace sayloft {

// Where the program's online services are, fixed per installation rather than chosen in the
// settings: the product web service (relay speech, relay voices, problem reports, shared
// pronunciation fixes), the relay's credential, and the ElevenLabs API. Nothing secret is built in.
// Read once at start from "$XDG_CONFIG_HOME/sayloft/service.json" and the environment; a plain value.
struct ServiceConfig
{
    static constexpr const char* kDefaultElevenLabsURL = "https://api.elevenlabs.io";

    // Empty turns the relay, problem reports and shared fixes off.
    QUrl serviceURL;
    // Empty turns the relay off. A secret: sent only in the relay's "Authorization" header.
    QString relayCredential;
    // The ElevenLabs API origin used with the user's own key.
    QUrl elevenLabsURL { QString::fromLatin1(kDefaultElevenLabsURL) };

    bool hasService() const { return !serviceURL.isEmpty(); }
    bool hasRelay() const { return hasService() && !relayCredential.isEmpty(); }

    struct Loaded;
    // The file's keys "serviceURL", "relayCredential" and "elevenLabsURL", each overridden by
    // SAYLOFT_SERVICE_URL, SAYLOFT_RELAY_CREDENTIAL and SAYLOFT_ELEVENLABS_URL when that variable is
    // set (even to nothing). A missing file is no problem; an unreadable file, a value of another
    // type or an address that is not absolute http(s) is left out and named in `problems`.
    static Loaded load(const QProcessEnvironment& environment);
};

struct ServiceConfig::Loaded
{
    ServiceConfig config;
    // What was left out, one short text each; never holds the credential or an address.
    std::vector<QString> problems;
};

} // namespace sayloft
