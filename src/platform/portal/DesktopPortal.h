#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace sayloft {

// The desktop portal's names on the session bus and its request pattern, which the portal backends
// share: a call answers at once with the path of a Request object, and the outcome comes later as
// that object's Response signal. The caller names the object in advance (a handle token), so it can
// listen before it calls and no answer slips past. Plain values and pure functions, any thread.
struct DesktopPortal
{
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
    static constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
    static constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

    // How a request ended: granted, declined or cancelled by the user, or failed another way.
    enum class Outcome { Success, Cancelled, Failed };

    // A Response signal's two arguments.
    struct Response
    {
        Outcome outcome = Outcome::Failed;
        QVariantMap results;
    };

    // The path the portal gives the object that `token` names for calls from `bus`; `kind` is
    // "request" or "session". Empty when `bus` has no unique name (not connected).
    static QString handlePath(const QDBusConnection& bus, const char* kind, const QString& token);
    // A token that names one request or session: letters, digits and underscores, unique within
    // this process for each `serial` and unlikely to repeat across processes.
    static QString token(std::uint64_t serial);
    // The Response carried by `message`; nothing when it does not have that shape.
    static std::optional<Response> response(const QDBusMessage& message);
    // A call that asks the portal for the property `name` of `interface`, and the unsigned value its
    // reply names: nothing for an error (no portal, no such interface) or an answer of another shape.
    static QDBusMessage propertyQuery(const char* interface, const QString& name);
    static std::optional<std::uint32_t> uintProperty(const QDBusMessage& reply);
    // The same for the version of `interface`.
    static QDBusMessage versionQuery(const char* interface);
    static std::optional<std::uint32_t> version(const QDBusMessage& reply);
    // A connection of its own named `connectionName`, to the session bus when `busAddress` is empty,
    // else to that address; made on the first call, the same connection on later ones.
    static QDBusConnection namedConnection(const QString& busAddress, const QString& connectionName);
    // The unique name that owns the portal's name on `bus` now; empty when none does or the bus
    // does not answer within `timeoutMs`. Blocks for one round trip.
    static QString owner(const QDBusConnection& bus, int timeoutMs);
};

} // namespace sayloft
