/*
 * Follows two desktop settings through the portal's Settings interface on D-Bus. The constructor
 * subscribes to SettingChanged and sends an asynchronous Read for each value. Both the replies and
 * the signals go through `apply`, which unwraps the value, checks its type, stores it and emits
 * `changed()` only when it differs. Until an answer arrives, the defaults stand.
 */
#include "desktop/PortalDesktopSettings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace sayloft {

namespace {

// Each Read gives up after two seconds; a failed or timed-out reply leaves the current values.
constexpr int kTimeoutMs = 2000;

// The portal's Read wraps the value in a second variant; ReadOne does not. Unwrap whatever is there.
QVariant unwrap(QVariant value)
{
    // Peels every variant layer, so Read's doubly wrapped answer and the signal's single one reach
    // `apply` alike.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

PortalDesktopSettings::PortalDesktopSettings(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // With no bus there is no subscription and no read, and the defaults stay for the object's
    // whole life.
    if (!m_bus.isConnected()) {
        return;
    }
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
    read(QString::fromLatin1(kInterfaceNamespace), QString::fromLatin1(kAnimationsKey));
    read(QString::fromLatin1(kAppearanceNamespace), QString::fromLatin1(kColorSchemeKey));
}

void PortalDesktopSettings::read(const QString& nameSpace, const QString& key)
{
    // Read is the version-1 call every portal has; ReadOne came later.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kInterface), QStringLiteral("Read"));
    call << nameSpace << key;
    // The watcher is a child of this object and deletes itself once finished. The lambda keeps the
    // namespace and key because the reply carries only the value.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, nameSpace, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Errors, timeouts and empty replies are dropped without a change.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        apply(nameSpace, key, reply.arguments().constFirst());
    });
}

void PortalDesktopSettings::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // A signal with anything but namespace, key and value is ignored.
    if (arguments.size() != 3) {
        return;
    }
    apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void PortalDesktopSettings::apply(const QString& nameSpace, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (nameSpace == QLatin1String(kInterfaceNamespace) && key == QLatin1String(kAnimationsKey)) {
        // A value that is not a boolean is ignored, and the last answer stays.
        if (value.typeId() != QMetaType::Bool) {
            return;
        }
        // Reduce motion is the inverse: `enable-animations` false means reduce.
        const bool reduce = !value.toBool();
        if (reduce != m_reduceMotion) {
            m_reduceMotion = reduce;
            emit changed();
        }
    } else if (nameSpace == QLatin1String(kAppearanceNamespace) && key == QLatin1String(kColorSchemeKey)) {
        bool ok = false;
        // The portal's numbers map as 1 to dark and 2 to light; 0 or any other number counts as no
        // preference. A value that is not a number is ignored.
        const uint raw = value.toUInt(&ok);
        if (!ok) {
            return;
        }
        const ColorScheme scheme = raw == 1 ? ColorScheme::PreferDark
            : raw == 2                      ? ColorScheme::PreferLight
                                            : ColorScheme::NoPreference;
        if (scheme != m_colorScheme) {
            m_colorScheme = scheme;
            emit changed();
        }
    }
}

} // namespace sayloft
