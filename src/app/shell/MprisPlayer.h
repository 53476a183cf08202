#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class QDBusConnection;

namespace sayloft {

class AppCoordinator;

// The running reading as a media player on the session bus (MPRIS, "org.mpris.MediaPlayer2.sayloft"),
// so that the desktop's sound menu and media keys pause, resume and stop it. It is on the bus only
// while a reading runs: a player that stayed there "Stopped" between readings would sit in the
// sound menu all day, and the desktop could hand the media keys to it instead of the user's music
// player. The title (the read application's name and the reading's first words) goes to the bus
// only, never to a log. Main thread; made by the application's start-up after the coordinator,
// which it follows and drives, and which outlives it. Without a session bus it does nothing.
class MprisPlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.sayloft";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    // The title holds at most this many of the reading's first words.
    static constexpr int kTitleWords = 8;

    // `bus`: the session bus (a copy of the connection is kept).
    MprisPlayer(AppCoordinator& coordinator, const QDBusConnection& bus, QObject* parent = nullptr);
    ~MprisPlayer() override;

    bool isRegistered() const { return m_registered; }

    // What the player interface shows, from the coordinator's published state.
    QString playbackStatus() const; // "Playing", "Paused" or "Stopped"
    QVariantMap metadata() const; // mpris:trackid and xesam:title
    bool canPlay() const;
    bool canPause() const;

    // What the player interface's methods do.
    void play();
    void pause();
    void playPause();
    void stop();

private:
    void follow();
    void emitChanged(const QString& interfaceName, const QVariantMap& changed);

    AppCoordinator& m_coordinator;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_registered = false;
    std::uint64_t m_track = 0; // one per registration: each reading is its own track
    QString m_words; // the first words of this reading, once known
    QString m_status;
    QVariantMap m_metadata;
};

} // namespace sayloft
