#include "AtSpiAccessibilityPermission.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

namespace sayloft {

namespace {

const QString kLauncherService = QStringLiteral("org.a11y.Bus");
const QString kLauncherPath = QStringLiteral("/org/a11y/bus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kEnabledProperty = QStringLiteral("IsEnabled");

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kLauncherService, kLauncherPath, kPropertiesInterface, method);
}

QDBusMessage enabledQuestion()
{
    auto ask = statusCall(QStringLiteral("Get"));
    ask << kStatusInterface << kEnabledProperty;
    return ask;
}

// The flag in a "Get" reply; false for an error, a time-out or a reply of another shape.
bool enabledInReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

// The last known flag and the subscription to the launcher's change notices. A QObject so that the
// bus can deliver the notices and the answers to it; everything it starts ends with it.
class AtSpiStatusWatch : public QObject
{
    Q_OBJECT

public:
    AtSpiStatusWatch()
        : m_session(QDBusConnection::sessionBus())
    {
        if (m_session.isConnected()) {
            m_session.connect(kLauncherService, kLauncherPath, kPropertiesInterface,
                QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        }
    }

    bool enabled = false;

    bool ask()
    {
        if (!m_session.isConnected()) {
            enabled = false;
            return false;
        }
        enabled
            = enabledInReply(m_session.call(enabledQuestion(), QDBus::Block, AtSpiAccessibilityPermission::kTimeoutMs));
        return enabled;
    }

    void askLater()
    {
        if (!m_session.isConnected()) {
            enabled = false;
            return;
        }
        if (m_pending) {
            return;
        }
        m_pending = true;
        const quint64 noticesAtQuestion = m_notices;
        auto* answer = new QDBusPendingCallWatcher(
            m_session.asyncCall(enabledQuestion(), AtSpiAccessibilityPermission::kTimeoutMs), this);
        connect(
            answer, &QDBusPendingCallWatcher::finished, this, [this, noticesAtQuestion](QDBusPendingCallWatcher* call) {
                m_pending = false;
                // A change notice that came after the question is newer than its answer (or its
                // time-out on a slow bus): the answer must not put the old value back.
                if (m_notices == noticesAtQuestion) {
                    enabled = enabledInReply(call->reply());
                }
                call->deleteLater();
            });
    }

    QDBusConnection& session() { return m_session; }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != kStatusInterface) {
            return;
        }
        if (const auto value = changed.constFind(kEnabledProperty); value != changed.constEnd()) {
            enabled = value->toBool();
            ++m_notices;
        } else if (invalidated.contains(kEnabledProperty)) {
            askLater();
        }
    }

private:
    QDBusConnection m_session;
    bool m_pending = false;
    // Change notices heard so far, to tell an answer that is older than the last notice.
    quint64 m_notices = 0;
};

AtSpiAccessibilityPermission::AtSpiAccessibilityPermission(Confirmation confirm)
    : m_confirm(std::move(confirm))
{
}

AtSpiAccessibilityPermission::~AtSpiAccessibilityPermission() = default;

AtSpiStatusWatch& AtSpiAccessibilityPermission::watch() const
{
    if (!m_watch) {
        m_watch = std::make_unique<AtSpiStatusWatch>();
    }
    return *m_watch;
}

bool AtSpiAccessibilityPermission::isEnabled() const
{
    return watch().ask();
}

bool AtSpiAccessibilityPermission::lastKnownEnabled() const
{
    return m_watch && m_watch->enabled;
}

void AtSpiAccessibilityPermission::refresh()
{
    watch().askLater();
}

void AtSpiAccessibilityPermission::prompt()
{
    if (!m_confirm || !m_confirm()) {
        return;
    }
    QDBusConnection& session = watch().session();
    if (!session.isConnected()) {
        return;
    }
    auto set = statusCall(QStringLiteral("Set"));
    set << kStatusInterface << kEnabledProperty << QVariant::fromValue(QDBusVariant(QVariant(true)));
    session.asyncCall(set, kTimeoutMs);
}

} // namespace sayloft

#include "AtSpiAccessibilityPermission.moc"
