// One keychain call in a process of its own, so that a test can give it another session bus, a
// locked keyring or no secret service at all (libsecret keeps one bus connection per process).
//
//   keychain_probe [--silent-service] [--bound-ms N] lookup|store|clear SERVICE ACCOUNT
//   keychain_probe get ACCOUNT
//   keychain_probe [--silent-service] [--bound-ms N] available
//
// store stores what it reads on stdin; lookup compares what it finds with stdin, so that no value
// is ever printed. Prints "status=<status>", "value=same|different" (empty unless a lookup found a
// value) and "ms=<milliseconds the call took>", one per line. get reads through KeychainStore with
// the user defaults of the process's XDG folders and prints "value=none|present" and "ms=...".
// available asks whether a secret service answers ("ok" or "unavailable").
// --silent-service first claims the secret service's bus name and never answers a call.

#include "defaults/JsonFileDefaults.h"
#include "keychain/LibsecretKeychain.h"
#include "settings/KeychainStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Takes every call and answers none of them.
class SilentObject final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

int readThroughStore(const QString& account, std::chrono::milliseconds bound)
{
    sayloft::LibsecretKeychain keychain(bound);
    std::optional<QString> value;
    long long elapsed = 0;
    {
        sayloft::JsonFileDefaults defaults;
        sayloft::KeychainStore store(keychain, defaults);
        const auto started = std::chrono::steady_clock::now();
        value = QCoro::waitFor(store.get(account));
        elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    }
    std::printf("value=%s\nms=%lld\n", value ? "present" : "none", elapsed);
    return 0;
}

std::string readStdin()
{
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    bool silentService = false;
    auto bound = sayloft::LibsecretKeychain::kDefaultBound;
    while (!arguments.isEmpty() && arguments.front().startsWith("--")) {
        const QString option = arguments.takeFirst();
        if (option == "--silent-service") {
            silentService = true;
        } else if (option == "--bound-ms" && !arguments.isEmpty()) {
            bound = std::chrono::milliseconds(arguments.takeFirst().toInt());
        }
    }
    if (arguments.size() == 2 && arguments[0] == "get") {
        return readThroughStore(arguments[1], bound);
    }
    const bool asksAvailability = arguments.size() == 1 && arguments[0] == "available";
    if (arguments.size() != 3 && !asksAvailability) {
        std::fprintf(stderr,
            "usage: keychain_probe [--silent-service] [--bound-ms N] lookup|store|clear SERVICE ACCOUNT | available\n");
        return 2;
    }
    SilentObject silent;
    if (silentService) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerVirtualObject("/", &silent, QDBusConnection::SubPath)
            || !bus.registerService("org.freedesktop.secrets")) {
            std::fprintf(stderr, "keychain_probe: cannot claim the secret service\n");
            return 2;
        }
    }
    const std::string operation = arguments[0].toStdString();
    const std::string service = asksAvailability ? std::string() : arguments[1].toStdString();
    const std::string account = asksAvailability ? std::string() : arguments[2].toStdString();
    const std::string input = operation == "lookup" || operation == "store" ? readStdin() : std::string();

    sayloft::LibsecretKeychain keychain(bound);
    const auto started = std::chrono::steady_clock::now();
    sayloft::KeychainStatus status = sayloft::KeychainStatus::Error;
    std::string comparison;
    if (operation == "lookup") {
        const auto found = keychain.lookup(service, account);
        status = found.status;
        if (found.status == sayloft::KeychainStatus::Ok) {
            comparison = found.value == input ? "same" : "different";
        }
    } else if (operation == "store") {
        status = keychain.store(service, account, input);
    } else if (operation == "clear") {
        status = keychain.clear(service, account);
    } else if (asksAvailability) {
        status = keychain.isAvailable() ? sayloft::KeychainStatus::Ok : sayloft::KeychainStatus::Unavailable;
    } else {
        return 2;
    }
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("status=%s\nvalue=%s\nms=%lld\n", std::string(toString(status)).c_str(), comparison.c_str(),
        static_cast<long long>(elapsed));
    return 0;
}
