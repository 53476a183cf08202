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

// What a "Get" reply says of the flag. A launcher that is slow to answer (a loaded machine) has not
// said no: only its own "false", an error of its own or a bus without it mean off.
enum class Reply { On, Off, NoAnswer };

Reply replyOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        return error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut
            ? Reply::NoAnswer
            : Reply::Off;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return Reply::Off;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool() ? Reply::On : Reply::Off;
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
    AtSpiStatusWatch(QDBusConnection session, int timeoutMs)
        : m_session(std::move(session))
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
                setAnswer(false);
            });
            connect(launcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { askLater(); });
        }
    }

    bool enabled() const { return m_enabled; }

    // Asks until the launcher answers, at most kAttempts times. Without an answer the last one
    // heard stands; with none heard yet, nothing says off, so the caller reads on.
    bool ask()
    {
        if (!m_session.isConnected()) {
            setEnabled(false);
            return false;
        }
        for (int attempt = 0; attempt < AtSpiAccessibilityPermission::kAttempts; ++attempt) {
            const quint64 noticesAtQuestion = m_notices;
            const Reply reply = replyOf(m_session.call(enabledQuestion(), QDBus::Block, m_timeoutMs));
            if (reply != Reply::NoAnswer) {
                // A change notice that came while the question waited is newer than its answer.
                if (m_notices == noticesAtQuestion) {
                    setAnswer(reply == Reply::On);
                }
                return m_enabled;
            }
        }
        return m_answered ? m_enabled : true;
    }

    void askLater() { askLater(0); }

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
            setAnswer(value->toBool());
        } else if (invalidated.contains(kEnabledProperty)) {
            askLater();
        }
    }

private:
    void askLater(int attempt)
    {
        if (!m_session.isConnected()) {
            setEnabled(false);
            return;
        }
        if (m_pending && attempt == 0) {
            return;
        }
        m_pending = true;
        const quint64 noticesAtQuestion = m_notices;
        auto* answer = new QDBusPendingCallWatcher(m_session.asyncCall(enabledQuestion(), m_timeoutMs), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, noticesAtQuestion, attempt](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const Reply reply = replyOf(call->reply());
                if (reply == Reply::NoAnswer && attempt + 1 < AtSpiAccessibilityPermission::kAttempts) {
                    askLater(attempt + 1);
                    return;
                }
                m_pending = false;
                // A change notice that came after the question is newer than its answer: the
                // answer must not put the old value back. No answer at all changes nothing.
                if (reply != Reply::NoAnswer && m_notices == noticesAtQuestion) {
                    setAnswer(reply == Reply::On);
                }
            });
    }

    void setAnswer(bool enabled)
    {
        m_answered = true;
        setEnabled(enabled);
    }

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
    bool m_answered = false; // whether the launcher (or a notice of its) ever told the flag
    // Change notices heard so far, to tell an answer that is older than the last notice.
    quint64 m_notices = 0;
};

AtSpiAccessibilityPermission::AtSpiAccessibilityPermission(Confirmation confirm, int timeoutMs, QString connectionName)
    : m_confirm(std::move(confirm))
    , m_timeoutMs(timeoutMs)
    , m_connectionName(std::move(connectionName))
{
}

AtSpiAccessibilityPermission::~AtSpiAccessibilityPermission() = default;

AtSpiStatusWatch& AtSpiAccessibilityPermission::watch() const
{
    if (!m_watch) {
        m_watch = std::make_unique<AtSpiStatusWatch>(
            m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName),
            m_timeoutMs);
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
