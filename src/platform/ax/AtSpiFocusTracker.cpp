/*
 * Keeps, per application bus name, the objects recently reported focused, a count of focus
 * changes, a remembered search result and whether the application left, all guarded by one mutex.
 * A TrackerThread opens its own connection to the accessibility bus. It subscribes a FocusReceiver
 * to the focus, state-changed and NameOwnerChanged signals, asks the registry to emit the focus
 * events, and runs an event loop whose slots call record() and recordLeft(). Other threads read
 * the maps under the same mutex.
 */
#include "AtSpiFocusTracker.h"

#include "AtSpiBus.h"
#include "Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace sayloft {

namespace {

// Timeout of each blocking RegisterEvent call; up to three argument forms are tried for each
// event.
constexpr int kCallTimeoutMs = 2000;

// Receives the focus signals on the tracker's thread.
class FocusReceiver : public QObject
{
    Q_OBJECT
public:
    explicit FocusReceiver(AtSpiFocusTracker& tracker)
        : m_tracker(tracker)
    {
    }

public slots:
    void stateChanged(const QDBusMessage& message)
    {
        const auto args = message.arguments();
        // args[0] names the state and a nonzero args[1] means it was gained; changes of any other
        // state are ignored.
        if (args.size() >= 2 && args[0].toString() == QLatin1String("focused")) {
            m_tracker.record(message.service(), message.path(), args[1].toInt() != 0);
        }
    }
    void focus(const QDBusMessage& message) { m_tracker.record(message.service(), message.path(), true); }
    void nameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
    {
        // Only a unique name (leading ':') released to no owner counts as an application leaving;
        // well-known names are ignored.
        if (name.startsWith(QLatin1Char(':')) && newOwner.isEmpty()) {
            m_tracker.recordLeft(name);
        }
    }

private:
    AtSpiFocusTracker& m_tracker;
};

class TrackerThread : public QThread
{
public:
    explicit TrackerThread(AtSpiFocusTracker& tracker)
        : m_tracker(tracker)
    {
        setObjectName(QStringLiteral("Sayloft.focus"));
    }

protected:
    void run() override
    {
        const QString address = AtSpiBus::findAddress();
        if (address.isEmpty()) {
            return;
        }
        // Unique per thread object, so disconnectFromBus() below drops only this thread's
        // connection.
        const QString name = QStringLiteral("sayloft-atspi-focus-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
        {
            // Connection and receiver are scoped to this block so both are gone before the named
            // connection is disconnected.
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            FocusReceiver receiver(m_tracker);
            if (bus.isConnected()) {
                bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                    QStringLiteral("StateChanged"), &receiver, SLOT(stateChanged(QDBusMessage)));
                bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                    &receiver, SLOT(focus(QDBusMessage)));
                bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &receiver,
                    SLOT(nameOwnerChanged(QString, QString, QString)));
                registerEvent(bus, QStringLiteral("object:state-changed:focused"));
                registerEvent(bus, QStringLiteral("focus:"));
                exec();
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    // The registry's method grew arguments over the years; the oldest form is the fallback.
    static void registerEvent(QDBusConnection& bus, const QString& event)
    {
        // Longest argument list first; the first form that gets a reply stops the loop, and if
        // none does the event stays unregistered.
        const QList<QVariantList> forms { { event, QStringList(), QString() }, { event, QStringList() }, { event } };
        for (const auto& args : forms) {
            auto ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
                QStringLiteral("RegisterEvent"));
            ask.setArguments(args);
            if (bus.call(ask, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage) {
                return;
            }
        }
    }

    AtSpiFocusTracker& m_tracker;
};

} // namespace

AtSpiFocusTracker::AtSpiFocusTracker() = default;

AtSpiFocusTracker::~AtSpiFocusTracker()
{
    // quit() ends exec() in run(), and wait() keeps the thread from calling record() on a tracker
    // that is being destroyed.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void AtSpiFocusTracker::start()
{
    std::lock_guard lock(m_mutex);
    if (m_thread && !m_thread->isFinished()) {
        return;
    }
    // A thread that found no accessibility bus has ended: the bus may be there now.
    if (m_thread) {
        // The finished thread is joined before its QThread is replaced.
        m_thread->wait();
    }
    m_thread = std::make_unique<TrackerThread>(*this);
    m_thread->start();
}

void AtSpiFocusTracker::restart()
{
    std::unique_ptr<QThread> old;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but stopped outside it: the thread's slots call record(), which
        // takes m_mutex, so waiting while holding it could block forever.
        old = std::move(m_thread);
    }
    if (old) {
        old->quit();
        old->wait();
    }
    {
        // Unique names on a new bus may repeat those of the old one.
        std::lock_guard lock(m_mutex);
        m_focused.clear();
        m_changesTold.clear();
        m_searched.clear();
        m_left.clear();
    }
    start();
}

std::vector<AtSpiFocusTracker::Focus> AtSpiFocusTracker::recentFocus(const QString& bus) const
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_focused.find(bus); it != m_focused.end()) {
        return it->second;
    }
    return {};
}

std::vector<AtSpiFocusTracker::Focus> AtSpiFocusTracker::holders(
    const std::vector<Focus>& recent, double now, double grace)
{
    std::vector<Focus> out;
    for (const auto& f : recent) {
        // Example: A lost at 10.0, now 10.3, grace 0.5: A is kept unless another entry has
        // gainedAt at or after 10.0; a loss-only entry counts as gained at the moment it was lost.
        const bool lostToNothing = !f.held && now - f.lostAt < grace
            && std::none_of(
                recent.begin(), recent.end(), [&f](const Focus& g) { return g.gainedAt >= f.lostAt && &g != &f; });
        if (f.held || lostToNothing) {
            out.push_back(f);
        }
    }
    return out;
}

void AtSpiFocusTracker::record(const QString& bus, const QString& path, bool focused)
{
    std::lock_guard lock(m_mutex);
    auto& recent = m_focused[bus];
    auto it = std::find_if(recent.begin(), recent.end(), [&path](const Focus& f) { return f.path == path; });
    // A window tells again that it has the focus each time a keyboard grab ends (the reading
    // shortcut released): the object that held it last holding it again is no change.
    const bool again = focused && it == recent.begin() && it != recent.end() && it->held;
    const bool lostAgain = !focused && it != recent.end() && !it->held;
    // A counted change drops the remembered search, whose object may no longer hold the focus.
    // Example: with [A held, B], a focus event for A counts nothing, one for B counts and moves B
    // to the front; a repeated loss counts nothing.
    if (!again && !lostAgain) {
        ++m_changesTold[bus];
        m_searched.erase(bus);
    }
    const double now = SteadyClock().now();
    if (focused) {
        if (it != recent.end()) {
            recent.erase(it);
        }
        recent.insert(recent.begin(), Focus { path, true, now, 0 });
    } else if (it != recent.end()) {
        it->held = false;
        it->lostAt = now;
    } else {
        // A loss names an object that had the focus, also when its gain came before we listened.
        recent.push_back(Focus { path, false, now, now });
    }
    // Trimmed from the back, where the earliest gains and loss-only entries sit; a loss-only entry
    // appended to a full list is cut at once.
    if (recent.size() > kRemembered) {
        recent.resize(kRemembered);
    }
}

bool AtSpiFocusTracker::hasLeft(const QString& bus) const
{
    std::lock_guard lock(m_mutex);
    return m_left.contains(bus);
}

void AtSpiFocusTracker::recordLeft(const QString& bus)
{
    std::lock_guard lock(m_mutex);
    m_left.insert(bus);
    // The change count stays; only the focus history and the search result are dropped.
    m_focused.erase(bus);
    m_searched.erase(bus);
}

std::uint64_t AtSpiFocusTracker::changesTold(const QString& bus) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_changesTold.find(bus);
    return it != m_changesTold.end() ? it->second : 0;
}

void AtSpiFocusTracker::rememberSearched(const QString& bus, const QString& path, std::uint64_t changesToldBefore)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_changesTold.find(bus);
    // Example: the count was 3 when the search began and a focus event during it made 4, so the
    // path is not kept.
    if ((it != m_changesTold.end() ? it->second : 0) == changesToldBefore && !m_left.contains(bus)) {
        m_searched[bus] = path;
    }
}

std::optional<QString> AtSpiFocusTracker::searched(const QString& bus) const
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_searched.find(bus); it != m_searched.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace sayloft

#include "AtSpiFocusTracker.moc"
