/*
 * Builds and reads the messages of the portal's request pattern: tokens and the handle paths they
 * name, Response signals turned into an outcome and results, Properties.Get queries with their
 * unsigned answers, the current owner of the portal's name, and reusable named bus connections. A
 * caller makes a token, derives its handle path, listens there, then calls the portal.
 */
#include "portal/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace sayloft {

QString DesktopPortal::handlePath(const QDBusConnection& bus, const char* kind, const QString& token)
{
    // The unique name, such as ":1.42", which a bus that is not connected lacks.
    QString sender = bus.baseService();
    if (sender.isEmpty())
        return {};
    // ":1.42" becomes "1_42", as the portal writes the caller's name into the path.
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // With kind "request", sender ":1.42" and token "sayloft_3_0a1b2c3d", the path is
    // "/org/freedesktop/portal/desktop/request/1_42/sayloft_3_0a1b2c3d".
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(QLatin1String(kind), sender, token);
}

QString DesktopPortal::token(std::uint64_t serial)
{
    // The serial makes it unique within the process; 32 random bits, written as eight lowercase
    // hex digits padded with zeros, keep it from repeating across processes.
    return QStringLiteral("sayloft_%1_%2")
        .arg(serial)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

std::optional<DesktopPortal::Response> DesktopPortal::response(const QDBusMessage& message)
{
    // The signature check guarantees exactly a uint and a dictionary, so both at() calls below
    // find an argument.
    if (message.type() != QDBusMessage::SignalMessage || message.signature() != QLatin1String("ua{sv}"))
        return std::nullopt;
    const QList<QVariant> arguments = message.arguments();
    Response response;
    // Code 0 is success and 1 is cancellation; 2 and any other code count as failure.
    switch (arguments.at(0).toUInt()) {
    case 0:
        response.outcome = Outcome::Success;
        break;
    case 1:
        response.outcome = Outcome::Cancelled;
        break;
    default:
        response.outcome = Outcome::Failed;
        break;
    }
    // The dictionary arrives as a QDBusArgument, which qdbus_cast turns into a QVariantMap.
    response.results = qdbus_cast<QVariantMap>(arguments.at(1));
    return response;
}

QDBusMessage DesktopPortal::propertyQuery(const char* interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kPropertiesInterface), QStringLiteral("Get"));
    call << QString::fromLatin1(interface) << name;
    return call;
}

std::optional<std::uint32_t> DesktopPortal::uintProperty(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get answers with a variant, so the value is unwrapped from the QDBusVariant.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    // A value of another type, such as a signed int, gives nothing and is not converted.
    if (value.userType() != QMetaType::UInt)
        return std::nullopt;
    return value.toUInt();
}

QDBusMessage DesktopPortal::versionQuery(const char* interface)
{
    return propertyQuery(interface, QStringLiteral("version"));
}

std::optional<std::uint32_t> DesktopPortal::version(const QDBusMessage& reply)
{
    return uintProperty(reply);
}

QString DesktopPortal::owner(const QDBusConnection& bus, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetNameOwner"));
    call << QString::fromLatin1(kService);
    // Blocks for up to timeoutMs; an error reply, such as when no one owns the name, gives an
    // empty string.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

QDBusConnection DesktopPortal::namedConnection(const QString& busAddress, const QString& connectionName)
{
    // Looks up a connection already registered under this name, so later calls reuse the first
    // one.
    QDBusConnection existing(connectionName);
    if (existing.isConnected())
        return existing;
    if (busAddress.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    return QDBusConnection::connectToBus(busAddress, connectionName);
}

} // namespace sayloft
