#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace sayloft::test {

// A desktop portal for tests, on a test's private bus: just enough of
// org.freedesktop.portal.GlobalShortcuts, org.freedesktop.portal.Screenshot and
// org.freedesktop.portal.ScreenCast, each request
// answered by a Response signal on the Request object the caller's handle token names. A test
// scripts each method's answer (grant, refuse, fail or stay silent), the triggers it reports, the
// screenshot's URI, the screen-cast stream and PipeWire remote, and the interface version, sends Activated, Deactivated
// and ShortcutsChanged for any session, also from a second connection that does not own the portal's name, and reads
// back what it was asked. Serves on the thread that made it, through that thread's event loop.
class ScriptedPortal : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
    static constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
    static constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";

    enum class Answer {
        Grant, // response 0 with results
        Refuse, // response 1: the user declined or cancelled
        Fail, // response 2
        Silent, // the request object is named, but no Response ever comes
    };

    // One shortcut as CreateSession or BindShortcuts asked for it.
    struct AskedShortcut
    {
        QString name;
        QString description;
        QString preferredTrigger; // empty when none was given
        bool operator==(const AskedShortcut&) const = default;
    };

    // Connects two connections of its own to the bus at `busAddress`; publish() then takes the
    // portal's name.
    explicit ScriptedPortal(const QString& busAddress);
    ~ScriptedPortal() override;

    // Takes the portal's name and path; false when another holds them or there is no bus.
    bool publish();

    // Without a version the portal has no GlobalShortcuts interface. Default 1.
    void setShortcutsVersion(std::optional<uint> version);
    // How "CreateSession", "BindShortcuts", "ListShortcuts" and "Screenshot" are answered. Default Grant.
    void setAnswer(const QString& method, Answer answer);
    // The trigger_description the portal gives each shortcut name it binds; a name left out is bound
    // without one.
    void setTriggers(std::map<QString, QString> triggers);
    // Whether the answer to BindShortcuts carries the triggers (ListShortcuts always does). Default true.
    void setTriggersInBindAnswer(bool included);
    // Where the portal binds the shortcuts it is asked for.
    enum class Binding {
        AtBind, // BindShortcuts binds its list and answers it
        // As KDE Plasma 5.27's portal: CreateSession binds the shortcuts its "shortcuts" option lists
        // and answers them; BindShortcuts binds nothing (that portal only opens its shortcut settings
        // there) and answers what the session already holds
        AtCreateSession,
        Never, // every request is granted, and answers an empty list
    };
    // Default AtBind.
    void setBinding(Binding binding);
    // The "uri" a granted Screenshot answers.
    void setScreenshotUri(QString uri);
    // Answers the last Screenshot request left Silent now, as a user answering the desktop's dialog
    // late would (with the "uri" set then); false when none waits.
    bool answerScreenshot(Answer answer);
    // The screen-cast cursor modes offered (AvailableCursorModes); default 1 | 2 | 4.
    void setCursorModes(uint modes);
    // The one stream a granted ScreenCast Start answers, with the monitor's place.
    void setScreenCastStream(uint node, QPoint position, QSize size);
    // What OpenPipeWireRemote hands over: a descriptor the function opens afresh for each call
    // (the portal closes its copy once sent); -1 answers an error.
    void setPipeWireRemote(std::function<int()> open);
    // Each granted Start answers the restore token "restored-N" for the Nth start.

    // The portal connection's unique name, and its impostor's.
    QString uniqueName() const;
    QString impostorName() const;

    int createSessionCalls() const { return m_createSessionCalls; }
    int listCalls() const { return m_listCalls; }
    int screenshotCalls() const { return m_screenshotCalls; }
    // Each CreateSession call's "shortcuts" option, in order (empty for a call without one).
    const std::vector<std::vector<AskedShortcut>>& createSessionShortcuts() const { return m_createShortcuts; }
    // Each BindShortcuts call's shortcuts, in order.
    const std::vector<std::vector<AskedShortcut>>& bindCalls() const { return m_bindCalls; }
    // The options of each SelectSources call, in order; how many Start and OpenPipeWireRemote calls came.
    const std::vector<QVariantMap>& selectSourcesCalls() const { return m_selectSourcesCalls; }
    int startCalls() const { return m_startCalls; }
    int remoteCalls() const { return m_remoteCalls; }
    // The options of the last Screenshot call.
    const QVariantMap& lastScreenshotOptions() const { return m_lastScreenshotOptions; }
    // The path of the last session created; empty before.
    QString lastSession() const { return m_lastSession; }
    // The paths of the sessions and requests closed by their owners, in order.
    const QStringList& closed() const { return m_closed; }

    // Sends the signal for `name` in `session` (the last session when empty), from the portal, or
    // from the impostor connection, which sends it on the same path and interface, with `timestamp`
    // (milliseconds; 0, as a portal without one sends).
    enum class From { Portal, Impostor };
    void activate(const QString& name, QString session = {}, From from = From::Portal, quint64 timestamp = 0);
    void deactivate(const QString& name, QString session = {}, From from = From::Portal, quint64 timestamp = 0);
    void changeShortcuts(const std::map<QString, QString>& triggers, QString session = {});
    // Returns once every message sent so far from both of its connections has reached the connection
    // named `uniqueName` (a ping there and back from each); false when it does not answer.
    bool syncWith(const QString& uniqueName);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // A method call was answered ("CreateSession", "BindShortcuts", ...).
    void called(const QString& method);

private:
    void respond(const QDBusMessage& message, const QDBusConnection& connection, const QString& method,
        const QVariantMap& options, const QVariantMap& results);
    bool handleScreenCast(const QDBusMessage& message, const QDBusConnection& connection);
    QVariant shortcutList(const std::vector<QString>& names, bool withTriggers) const;
    // An a(sa{sv}) argument as asked shortcuts; empty for anything else.
    static std::vector<AskedShortcut> askedShortcuts(const QVariant& value);
    void sendShortcutSignal(const char* signal, const QString& name, QString session, From from, quint64 timestamp);

    QString m_portalName;
    QString m_impostorName;
    std::optional<uint> m_version = 1u;
    std::map<QString, Answer> m_answers;
    std::map<QString, QString> m_triggers;
    bool m_triggersInBind = true;
    Binding m_binding = Binding::AtBind;
    QString m_screenshotUri;
    QString m_silentScreenshot; // the request path of the last Screenshot left Silent
    uint m_cursorModes = 7;
    uint m_streamNode = 0;
    QPoint m_streamPosition;
    QSize m_streamSize;
    std::function<int()> m_openRemote;
    std::vector<QVariantMap> m_selectSourcesCalls;
    int m_startCalls = 0;
    int m_remoteCalls = 0;
    int m_createSessionCalls = 0;
    int m_listCalls = 0;
    int m_screenshotCalls = 0;
    int m_serial = 0;
    std::vector<std::vector<AskedShortcut>> m_createShortcuts;
    std::vector<std::vector<AskedShortcut>> m_bindCalls;
    std::map<QString, std::vector<QString>> m_sessionShortcuts; // session path → names bound there
    QVariantMap m_lastScreenshotOptions;
    QString m_lastSession;
    QStringList m_closed;
};

} // namespace sayloft::test
