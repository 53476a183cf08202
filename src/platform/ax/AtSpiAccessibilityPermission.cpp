#include "AtSpiAccessibilityPermission.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace sayloft {

namespace {

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

} // namespace

AtSpiAccessibilityPermission::AtSpiAccessibilityPermission(Confirmation confirm)
    : m_confirm(std::move(confirm))
{
}

bool AtSpiAccessibilityPermission::isEnabled() const
{
    auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        return false;
    }
    auto ask = statusCall(QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const auto reply = session.call(ask, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void AtSpiAccessibilityPermission::prompt()
{
    if (!m_confirm || !m_confirm()) {
        return;
    }
    auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        return;
    }
    auto set = statusCall(QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(true)));
    session.asyncCall(set, kTimeoutMs);
}

} // namespace sayloft
