/*
 * Publishes the coordinator's reading as an MPRIS media player on the session bus, and relays the
 * bus's play, pause and stop calls back to the coordinator. Two adaptors, owned by the
 * MprisPlayer, answer the root and player interfaces; the player adaptor reads every property live
 * from the MprisPlayer. follow() runs on each coordinator state change and on each new first
 * sentence. It registers the object and service when a reading becomes active, sends
 * PropertiesChanged for status and metadata that differ from the last values sent, and unregisters
 * once the reading is no longer active. m_status and m_metadata hold the values last announced, so
 * follow() can tell what changed.
 */
#include "shell/MprisPlayer.h"

#include "SessionState.h"
#include "coordinator/AppCoordinator.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace sayloft {

namespace {

// The interface name sent with PropertiesChanged; it has to match the player adaptor's D-Bus
// Interface class info, or clients would apply the changes to the wrong interface.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The media player's own interface: what it is called and what it cannot do.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    // The adaptor is a child of the MprisPlayer and is deleted with it; follow() exports it
    // through ExportAdaptors when it registers the object.
    explicit MprisRootAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Sayloft"); }
    QString desktopEntry() const { return QStringLiteral("com.sayloft.app"); }
    QStringList none() const { return {}; }

public slots:
    // Both do nothing, matching CanRaise and CanQuit, which are always false.
    void Raise() { }
    void Quit() { }
};

// The player's controls: pause, resume and stop; a reading has no tracks to skip to or place to seek.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    // The reference stays valid because the player is the adaptor's parent and so outlives it.
    explicit MprisPlayerAdaptor(MprisPlayer* player)
        : QDBusAbstractAdaptor(player)
        , m_player(*player)
    {
    }
    // Each getter asks the player at the moment of the call, so a client's Get sees the current
    // state even before a PropertiesChanged signal arrives.
    QString playbackStatus() const { return m_player.playbackStatus(); }
    double one() const { return 1.0; }
    // Always 0, consistent with CanSeek being false.
    qlonglong position() const { return 0; }
    QVariantMap metadata() const { return m_player.metadata(); }
    bool no() const { return false; }
    bool yes() const { return true; }
    bool canPlay() const { return m_player.canPlay(); }
    bool canPause() const { return m_player.canPause(); }

public slots:
    void Play() { m_player.play(); }
    void Pause() { m_player.pause(); }
    void PlayPause() { m_player.playPause(); }
    void Stop() { m_player.stop(); }
    // These accept the calls and do nothing, as CanGoNext, CanGoPrevious and CanSeek are false and
    // no URI schemes are listed.
    void Next() { }
    void Previous() { }
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer& m_player;
};

// The first `count` words of `text`, with an ellipsis when there were more. Words end at white
// space, so a character is never cut apart.
QString firstWords(const QString& text, int count)
{
    // simplified() collapses runs of white space first, so "  one   two three " with count 2 gives
    // ["one", "two", "three"] and then "one two…".
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString shown = words.mid(0, count).join(QLatin1Char(' '));
    // The ellipsis is added only when words were dropped: "one two" with count 2 stays "one two".
    if (words.size() > count) {
        shown += QStringLiteral("…");
    }
    return shown;
}

} // namespace

MprisPlayer::MprisPlayer(AppCoordinator& coordinator, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_bus(std::make_unique<QDBusConnection>(bus))
{
    // The adaptors are created before any registration, because ExportAdaptors exports only those
    // that already exist.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(&m_coordinator, &AppCoordinator::stateChanged, this, &MprisPlayer::follow);
    // The words are taken only while the player is registered and the reading has a first
    // sentence; follow() then announces the new title as changed Metadata.
    connect(&m_coordinator, &AppCoordinator::lastReadingChanged, this, [this] {
        const auto& reading = m_coordinator.lastReading();
        if (m_registered && reading && reading->firstSentence) {
            m_words = firstWords(QString::fromStdString(*reading->firstSentence), kTitleWords);
            follow();
        }
    });
    // If a reading is already active at construction, the player registers at once.
    follow();
}

MprisPlayer::~MprisPlayer()
{
    // A player that never registered, or already left the bus, leaves the names alone.
    if (m_registered) {
        m_bus->unregisterService(QLatin1String(kServiceName));
        m_bus->unregisterObject(QLatin1String(kObjectPath));
    }
}

QString MprisPlayer::playbackStatus() const
{
    // Preparing counts as Playing, so the desktop shows a running player before speech starts.
    switch (m_coordinator.state().kind()) {
    case SessionState::Kind::Preparing:
    case SessionState::Kind::Speaking:
        return QStringLiteral("Playing");
    case SessionState::Kind::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QVariantMap MprisPlayer::metadata() const
{
    QString title = QStringLiteral("Sayloft");
    // The title falls back to "Sayloft" when there is no current entry or its app name is empty.
    if (const auto& entry = m_coordinator.currentEntry(); entry && !entry->app.isEmpty()) {
        title = entry->app;
    }
    if (!m_words.isEmpty()) {
        title += QStringLiteral(" — ") + m_words;
    }
    // m_track makes each reading's track id distinct: after the second registration it is
    // "/com/sayloft/app/reading/2".
    return {
        { QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/sayloft/app/reading/%1").arg(m_track))) },
        { QStringLiteral("xesam:title"), title },
    };
}

bool MprisPlayer::canPlay() const
{
    // Both are true whenever the state is active, Preparing included, where play() and pause()
    // then do nothing.
    return m_coordinator.state().isActive();
}

bool MprisPlayer::canPause() const
{
    return m_coordinator.state().isActive();
}

void MprisPlayer::play()
{
    // Only a paused reading is resumed; in any other state the call has no effect.
    if (m_coordinator.state().kind() == SessionState::Kind::Paused)
        m_coordinator.session().resume();
}

void MprisPlayer::pause()
{
    if (m_coordinator.state().kind() == SessionState::Kind::Speaking)
        m_coordinator.session().pause();
}

// Unlike play and pause, this checks no state itself; the call always goes to the session.
void MprisPlayer::playPause()
{
    // As the pause shortcut: pauses a speaking reading, resumes a paused one.
    m_coordinator.session().togglePause();
}

void MprisPlayer::stop()
{
    m_coordinator.stop();
}

void MprisPlayer::follow()
{
    // Without a connected bus every change is ignored, so nothing is ever registered.
    if (!m_bus->isConnected()) {
        return;
    }
    const bool active = m_coordinator.state().isActive();
    // Registration happens on the change into an active state; m_registered keeps later active
    // changes out of this branch.
    if (active && !m_registered) {
        // The track number is raised before metadata() is read, so the baseline already carries
        // the new reading's id.
        ++m_track;
        m_words.clear();
        // This records the baseline the bus first sees, so the diffs below compare against it;
        // m_words was just cleared, so the title has no words yet.
        m_status = playbackStatus();
        m_metadata = metadata();
        // && asks for the service name only after the object is exported; if either step fails,
        // the object is removed so a later change can retry from a clean state.
        m_registered = m_bus->registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)
            && m_bus->registerService(QLatin1String(kServiceName));
        if (!m_registered) {
            m_bus->unregisterObject(QLatin1String(kObjectPath));
        }
        // No PropertiesChanged is sent on registration, because clients read the properties once
        // the name appears.
        return;
    }
    if (!m_registered) {
        return;
    }
    QVariantMap changed;
    // CanPlay and CanPause go out together with the status, because all three come from the same
    // state.
    if (const QString status = playbackStatus(); status != m_status) {
        m_status = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        changed.insert(QStringLiteral("CanPlay"), canPlay());
        changed.insert(QStringLiteral("CanPause"), canPause());
    }
    if (const QVariantMap now = metadata(); now != m_metadata) {
        m_metadata = now;
        changed.insert(QStringLiteral("Metadata"), now);
    }
    if (!changed.isEmpty()) {
        emitChanged(QLatin1String(kPlayerInterface), changed);
    }
    if (!active) {
        // The reading ended: the player leaves the bus after saying so.
        m_bus->unregisterService(QLatin1String(kServiceName));
        m_bus->unregisterObject(QLatin1String(kObjectPath));
        m_registered = false;
    }
}

void MprisPlayer::emitChanged(const QString& interfaceName, const QVariantMap& changed)
{
    // The signal is sent from the player's object path on the standard properties interface, which
    // is where MPRIS clients listen for changes.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and an empty list of invalidated
    // properties: every change is sent with its value.
    signal << interfaceName << changed << QStringList();
    m_bus->send(signal);
}

} // namespace sayloft

#include "MprisPlayer.moc"
