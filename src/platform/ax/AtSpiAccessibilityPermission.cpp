#include "AtSpiAccessibilityPermission.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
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

// The last known flag and what keeps it current: the launcher's change notices and its presence on
// the session bus (a launcher that leaves takes the accessibility bus with it; one that comes back
// is asked for the flag). A QObject so that the bus can deliver the notices and the answers to it;
// everything it starts ends with it.
class AtSpiStatusWatch : public QObject
{
    Q_OBJECT

public:
    explicit AtSpiStatusWatch(int timeoutMs)
        : m_session(QDBusConnection::sessionBus())
        , m_timeoutMs(timeoutMs)
    {
        if (m_session.isConnected()) {
            m_session.connect(kLauncherService, kLauncherPath, kPropertiesInterface,
                QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
            auto* launcher = new QDBusServiceWatcher(kLauncherService, m_session,
                QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
            connect(launcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
                // Whatever answer is on its way belongs to the launcher that left.
                ++m_notices;
                setEnabled(false);
            });
            connect(launcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { askLater(); });
        }
    }

    bool enabled() const { return m_enabled; }

    bool ask()
    {
        if (!m_session.isConnected()) {
            setEnabled(false);
            return false;
        }
        setEnabled(enabledInReply(m_session.call(enabledQuestion(), QDBus::Block, m_timeoutMs)));
        return m_enabled;
    }

    void askLater()
    {
        if (!m_session.isConnected()) {
            setEnabled(false);
            return;
        }
        if (m_pending) {
            return;
        }
        m_pending = true;
        const quint64 noticesAtQuestion = m_notices;
        auto* answer = new QDBusPendingCallWatcher(m_session.asyncCall(enabledQuestion(), m_timeoutMs), this);
        connect(
            answer, &QDBusPendingCallWatcher::finished, this, [this, noticesAtQuestion](QDBusPendingCallWatcher* call) {
                m_pending = false;
                // A change notice that came after the question is newer than its answer (or its
                // time-out on a slow bus): the answer must not put the old value back.
                if (m_notices == noticesAtQuestion) {
                    setEnabled(enabledInReply(call->reply()));
                }
                call->deleteLater();
            });
    }

    QDBusConnection& session() { return m_session; }

signals:
    void enabledChanged(bool enabled);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        if (interface != kStatusInterface) {
            return;
        }
        if (const auto value = changed.constFind(kEnabledProperty); value != changed.constEnd()) {
            ++m_notices;
            setEnabled(value->toBool());
        } else if (invalidated.contains(kEnabledProperty)) {
            askLater();
        }
    }

private:
    void setEnabled(bool enabled)
    {
        if (m_enabled != enabled) {
            m_enabled = enabled;
            emit enabledChanged(enabled);
        }
    }

    QDBusConnection m_session;
    int m_timeoutMs;
    bool m_enabled = false;
    bool m_pending = false;
    // Change notices heard so far, to tell an answer that is older than the last notice.
    quint64 m_notices = 0;
};

AtSpiAccessibilityPermission::AtSpiAccessibilityPermission(Confirmation confirm, int timeoutMs)
    : m_confirm(std::move(confirm))
    , m_timeoutMs(timeoutMs)
{
}

AtSpiAccessibilityPermission::~AtSpiAccessibilityPermission() = default;

AtSpiStatusWatch& AtSpiAccessibilityPermission::watch() const
{
    if (!m_watch) {
        m_watch = std::make_unique<AtSpiStatusWatch>(m_timeoutMs);
        // Made on first use, from the const questions too; what it announces is this object's own.
        auto* self = const_cast<AtSpiAccessibilityPermission*>(this);
        connect(m_watch.get(), &AtSpiStatusWatch::enabledChanged, self, &AccessibilityPermission::enabledChanged);
    }
    return *m_watch;
}

bool AtSpiAccessibilityPermission::isEnabled() const
{
    return watch().ask();
}

bool AtSpiAccessibilityPermission::lastKnownEnabled() const
{
    return m_watch && m_watch->enabled();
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
    session.asyncCall(set, m_timeoutMs);
}

} // namespace sayloft

#include "AtSpiAccessibilityPermission.moc"
