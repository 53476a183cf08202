#pragma once

#include "hotkeys/GlobalHotkeys.h"
#include "hotkeys/KeyEventTimes.h"

#include "portal/DBusSignalRelay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace sayloft {

class Clock;
class Logger;

// Global keys in a Wayland session, through the desktop portal's GlobalShortcuts interface: the
// desktop, not this program, owns the keys; this program asks for shortcuts by name, with a
// description and the stored combination as the preferred trigger, and the desktop (after asking
// the user, where it does) binds them and reports their triggers. Activated and Deactivated become
// a press and a release, so hold and tap gestures work as on X11.
//
// A registration answers at once; the portal's side follows on the event loop: the version is
// checked, a session is created and every live registration is bound in one request (a session
// binds once, so a changed set closes the session and binds the new set on a new one of the same
// name). The set goes with CreateSession too, where KDE Plasma 5.27 binds it; a portal that answers
// the session with every shortcut is not asked to bind them again. Failures
// arrive later as serviceError() and the keyboard handler. Only signals from the unique name that
// owns the portal, for this object's own session, count. The key labels and keyboard changes are
// those of `keyboard` (an X11 layer on the session's X server), which registers nothing. Every
// answer of the portal goes to the log, and so does each shortcut the desktop left without a key,
// since a shortcut that is bound but not active fails silently otherwise.
// Main thread; made and owned by the application's composition root.
class PortalGlobalHotkeys final : public GlobalHotkeys
{
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

    // An Activated of a held key at most this long after its last (seconds) is a repeat.
    static constexpr double kRepeatGap = 1.0;
    // A repeating key silent this long (seconds) without a Deactivated was let go.
    static constexpr double kRepeatSilence = 1.5;

    // `keyboard`, `logger` and `clock` (the uptime, which events are placed on) must outlive this
    // object. Starts asking the portal on `bus` at once, without waiting.
    PortalGlobalHotkeys(GlobalHotkeys& keyboard, Logger& logger, const Clock& clock,
        QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalGlobalHotkeys() override;

    // The portal's name for a hot-key id and the description it shows with it ("read", "Read the
    // highlight or the text at the pointer"); ids of no shortcut slot get a numbered name.
    static QString shortcutName(std::uint32_t id);
    static QString shortcutDescription(std::uint32_t id);
    // The stored combination in the portal's trigger syntax ("CTRL+ALT+r", "grave"); empty for a key
    // or modifier that syntax cannot name. The key is the physical key the code names, by the symbol
    // the current layout puts on its first level (`symbols`, "dead_circumflex" for the key left of 1
    // on a German layout), else by its symbol on a US layout.
    static QString preferredTrigger(HotkeyChord chord, const std::map<std::uint32_t, KeySymbols>& symbols = {});

    // False once the portal is known to be missing, too old, declined or failed.
    bool isAvailable() const override;
    std::optional<HotkeyServiceError> serviceError() const override;
    // Taken when this object already holds `chord` or `id`; Unavailable once serviceError() is set.
    HotkeyRegistrationResult registerHotkey(HotkeyChord chord, std::uint32_t id) override;
    void setHandler(Handler handler) override;
    std::map<std::uint32_t, std::string> keyLabels() const override;
    std::map<std::uint32_t, KeySymbols> keySymbols() const override;
    // The trigger_description the portal last reported for each bound id.
    std::map<std::uint32_t, std::string> bindings() const override;
    void setKeyboardHandler(std::function<void()> handler) override;

private:
    class Registration;
    enum class Pending { None, CreateSession, BindShortcuts, CloseSession };

    // A signal from the bus: a Response, Activated, Deactivated or ShortcutsChanged.
    void receive(const QDBusMessage& message);
    void portalResponse(const QDBusMessage& message);
    // When a shortcut's signal says its key moved, in seconds of uptime.
    double eventTime(const QDBusMessage& message);
    void shortcutActivated(const QDBusMessage& message);
    void shortcutDeactivated(const QDBusMessage& message);
    // The repeats of a held key may have stopped: releases those silent for kRepeatSilence.
    void repeatsEnded();
    void shortcutsChanged(const QDBusMessage& message);
    void probe();
    void release(std::uint32_t id);
    void scheduleSync();
    void sync();
    // The live registrations in BindShortcuts' form, for `method`; they become the session's set.
    QVariant wantedShortcuts(const char* method);
    void createSession();
    void bindShortcuts();
    void listShortcuts();
    // Closes the session and asks for the next one once the portal has answered the Close.
    void replaceSession();
    // Closes the session without waiting for the portal.
    void closeSession();
    // Drops what this object knew of the session, and releases the keys held in it.
    void forgetSession();
    // Sends `call`, whose Response then answers `kind`; `token` named the request in advance.
    void request(QDBusMessage call, const QString& token, Pending kind);
    // `detail` says what the portal answered, for the log.
    void fail(HotkeyServiceError error, const QString& detail);
    // Whether `shortcuts` (a portal's answer) holds every shortcut of the session's set.
    bool listsEveryShortcut(const QVariant& shortcuts) const;
    // Logs the portal's answer, which of the session's shortcuts the desktop gave a key, and why the
    // others are not active.
    void logShortcuts(const QVariant& shortcuts, const char* source);
    void note(const QString& line);
    // Whether `message` comes from the portal and names this object's session in its first argument.
    bool isOurs(const QDBusMessage& message) const;
    std::optional<std::uint32_t> idOf(const QString& name) const;
    void applyShortcuts(const QVariant& shortcuts);
    void announce();
    void deliver(std::uint32_t id, HotkeyTransition transition, double at);

    GlobalHotkeys& m_keyboard;
    Logger& m_logger;
    const Clock& m_clock;
    QDBusConnection m_bus;
    // What the later steps run in: destroyed with this object, it drops the steps not yet run and
    // the replies not yet heard.
    QObject m_context;
    DBusSignalRelay m_relay;
    QString m_owner; // the portal's unique name once known
    std::optional<HotkeyServiceError> m_error;
    bool m_ready = false; // the portal has the interface in a usable version
    QString m_session; // the live session's path; empty without one
    bool m_sessionBound = false; // m_sessionSet is bound: BindShortcuts was sent, or the session bound it
    std::map<std::uint32_t, HotkeyChord> m_wanted; // the live registrations
    std::map<std::uint32_t, HotkeyChord> m_sessionSet; // what m_session was asked to bind
    std::map<std::uint32_t, QString> m_askedTriggers; // the preferred trigger each id was bound with
    std::map<std::uint32_t, std::string> m_bindings;
    // A shortcut the desktop says is down: when it last said so (its press or a repeat), and
    // whether it repeats while held.
    struct HeldKey
    {
        double lastSign = 0.0;
        bool repeats = false;
    };
    std::map<std::uint32_t, HeldKey> m_down;
    KeyEventTimes m_times;
    QTimer m_silence; // the repeats' end, kRepeatSilence after the last
    QString m_pendingPath;
    Pending m_pending = Pending::None;
    QString m_listPath; // the ListShortcuts request under way, beside the pending one
    bool m_syncScheduled = false;
    std::uint64_t m_serial = 0;
    Handler m_handler;
    std::function<void()> m_changeHandler;
};

} // namespace sayloft
