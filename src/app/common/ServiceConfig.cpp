/*
 * Builds a ServiceConfig from service.json under the user's config folder, then from environment
 * variables. Reader fills one Loaded, the file first and the variables after, so a set variable
 * overwrites the file's value. Each value passes through set(), which stores the credential as
 * given and checks the two addresses. A bad address is not stored; a short problem text is
 * recorded instead.
 */
#include "common/ServiceConfig.h"

#include "Json.h"

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

namespace {

constexpr auto kServiceURLKey = "serviceURL";
constexpr auto kRelayCredentialKey = "relayCredential";
constexpr auto kElevenLabsURLKey = "elevenLabsURL";

QString configFolder(const QProcessEnvironment& environment)
{
    // A relative value is ignored, as the base-directory rules ask and as the settings' own folder
    // does: it would make the file depend on the folder the program was started from.
    const QString configured = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) {
        return configured;
    }
    // With no usable XDG_CONFIG_HOME and no HOME, this gives "/.config".
    return environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
}

// An absolute http or https address; empty text stays empty (the feature is off).
std::optional<QUrl> serviceAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // An empty QUrl is returned, not nullopt: blank text is a valid way to switch the address
        // off.
        return QUrl();
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

class Reader
{
public:
    explicit Reader(ServiceConfig::Loaded& loaded)
        : m_loaded(loaded)
    {
    }

    void readFile(const QString& path)
    {
        QFile file(path);
        // A missing file adds no problem and leaves the defaults in place.
        if (!file.exists()) {
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            problem(QStringLiteral("service.json cannot be read"));
            return;
        }
        const QByteArray bytes = file.readAll();
        const auto document = Json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (!document || !document->is_object()) {
            problem(QStringLiteral("service.json is not a JSON object"));
            return;
        }
        // An absent or null key keeps the current value. A key of another type is named and
        // skipped, so the other keys still load.
        for (const char* key : { kServiceURLKey, kRelayCredentialKey, kElevenLabsURLKey }) {
            const auto value = document->find(key);
            if (value == document->end() || value->is_null()) {
                continue;
            }
            if (!value->is_string()) {
                problem(QStringLiteral("service.json: \"%1\" is not a string").arg(QLatin1String(key)));
                continue;
            }
            set(key, QString::fromStdString(value->get<std::string>()),
                QStringLiteral("service.json: \"%1\"").arg(QLatin1String(key)));
        }
    }

    void readEnvironment(const QProcessEnvironment& environment)
    {
        const std::pair<const char*, const char*> variables[] = {
            { "SAYLOFT_SERVICE_URL", kServiceURLKey },
            { "SAYLOFT_RELAY_CREDENTIAL", kRelayCredentialKey },
            { "SAYLOFT_ELEVENLABS_URL", kElevenLabsURLKey },
        };
        for (const auto& [variable, key] : variables) {
            const QString name = QLatin1String(variable);
            // This checks contains() rather than a non-empty value, so a variable set to nothing
            // still overrides. It can clear a service URL or credential taken from the file.
            if (environment.contains(name)) {
                set(key, environment.value(name), name);
            }
        }
    }

private:
    void problem(QString text) { m_loaded.problems.push_back(std::move(text)); }

    void set(const char* key, const QString& value, const QString& source)
    {
        ServiceConfig& config = m_loaded.config;
        // The credential is stored untrimmed and unchecked. Problem texts hold only fixed words
        // and key or variable names, never this value.
        if (qstrcmp(key, kRelayCredentialKey) == 0) {
            config.relayCredential = value;
            return;
        }
        const auto url = serviceAddress(value);
        if (!url) {
            problem(source + QStringLiteral(" is not an http or https address"));
            return;
        }
        if (qstrcmp(key, kServiceURLKey) == 0) {
            config.serviceURL = *url;
        } else if (url->isEmpty()) {
            config.elevenLabsURL = QUrl(QString::fromLatin1(ServiceConfig::kDefaultElevenLabsURL));
        } else {
            config.elevenLabsURL = *url;
        }
    }

    ServiceConfig::Loaded& m_loaded;
};

} // namespace

ServiceConfig::Loaded ServiceConfig::load(const QProcessEnvironment& environment)
{
    Loaded loaded;
    Reader reader(loaded);
    // The file is read before the environment, so the variables have the last word.
    reader.readFile(QDir(configFolder(environment)).filePath(QStringLiteral("sayloft/service.json")));
    reader.readEnvironment(environment);
    return loaded;
}

} // namespace sayloft
