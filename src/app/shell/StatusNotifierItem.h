#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include <QByteArray>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QDBusArgument;
class QDBusConnection;
class QDBusServiceWatcher;
class QMenu;
class QTimer;

namespace sayloft {

// One picture of the icon as a StatusNotifierItem host reads it: ARGB32, big-endian.
struct SniPixmap
{
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// The tooltip as a host reads it: icon name, pictures, title and text.
struct SniToolTip
{
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);

} // namespace sayloft

Q_DECLARE_METATYPE(sayloft::SniPixmap)
Q_DECLARE_METATYPE(sayloft::SniToolTip)

namespace sayloft {

class DBusMenuExporter;

// What became of one request to show the item in the tray.
struct SniRegistration
{
    bool taken = false;
    // The watcher knows a tray host that draws items (asked only when it took the item).
    bool hostRegistered = false;
    // What the watcher itself answered when asked whether a host is registered, before the item's
    // own check of it (KDE's watcher says yes with no panel); absent when it gave no answer.
    std::optional<bool> watcherClaimsHost;
    QString error; // the watcher's or the bus's answer when it did not take the item
    int retryInMs = 0; // when the item asks again; 0 for only when a watcher or a host appears
};

// The tray icon offered to a StatusNotifierItem host (a KDE panel, GNOME's AppIndicator extension,
// waybar, a stand-alone tray) on the session bus: its pictures, its tooltip and its menu, which the
// host reads over com.canonical.dbusmenu and draws itself. Any click the host passes on instead
// opens the menu at the place the host names, as the item has no other action. Once started it
// stays registered with whatever watcher the bus has: at once, whenever a watcher starts or starts
// again, whenever a tray host registers with it or leaves it, and after a refusal a few more times
// with growing pauses; each answer says whether a host shows the item. Main thread; owned by the tray's controller; the menu outlives it.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(sayloft::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(sayloft::SniToolTip ToolTip READ toolTip)

public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";
    // The pauses before asking a watcher that refused again, in milliseconds; then it waits for
    // the next watcher or host.
    static constexpr std::array<int, 5> kRetryDelaysMs { 1000, 2000, 4000, 8000, 16000 };

    StatusNotifierItem(const QDBusConnection& bus, QMenu& menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Asked with the place on screen (device pixels) where the host wants the menu.
    std::function<void(int x, int y)> onMenu;
    // Each answer to a request to show the item.
    std::function<void(const SniRegistration& registration)> onRegistered;
    // A watcher came on the bus (true) or left it (false).
    std::function<void(bool present)> onWatcherChanged;

    // Puts the item and its menu on the bus (once) and registers it with the watcher when one is
    // there, without waiting for the answer; false when the bus refused the item.
    bool start();
    bool isWatcherPresent() const { return m_watcherPresent; }
    // What the watcher on the bus last answered when asked whether a host is registered (see
    // SniRegistration::watcherClaimsHost); absent while it has not answered since it came.
    std::optional<bool> watcherClaimsHost() const { return m_watcherClaimsHost; }
    QString serviceName() const { return m_serviceName; }
    DBusMenuExporter& menuExporter() { return *m_exporter; }
    const DBusMenuExporter& menuExporter() const { return *m_exporter; }

    void setIcon(const QIcon& icon);
    // Plain texts.
    void setToolTip(const QString& title);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // The menu is all the item offers, so a host that honours this opens it on a left click.
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menuPath() const;
    QString iconName() const { return {}; }
    SniPixmaps iconPixmap() const { return m_pixmaps; }
    SniToolTip toolTip() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString& status);

private slots:
    void hostsChanged();

private:
    // A fresh round of requests: the pauses start again from the first.
    void registerAnew();
    void requestRegistration();
    // Whether the watcher that took the item knows a host that draws it; told to onRegistered.
    void askWhetherAHostIsThere(quint64 request);
    // KDE's watcher, which says a host is there whether or not one is, with no host of Plasma's on
    // the bus.
    bool isKdeWatcherWithoutHost() const;
    void watcherOwnerChanged(const QString& newOwner);
    void openMenu(int x, int y);

    std::unique_ptr<QDBusConnection> m_bus; // kept out of this header
    std::unique_ptr<DBusMenuExporter> m_exporter;
    QString m_serviceName;
    bool m_exported = false;
    bool m_watcherPresent = false;
    std::optional<bool> m_watcherClaimsHost;
    QDBusServiceWatcher* m_watcherWatch = nullptr; // child
    QTimer* m_retryTimer = nullptr; // child
    std::size_t m_retries = 0; // made in this round
    quint64 m_request = 0; // the latest request; earlier answers are stale
    SniPixmaps m_pixmaps;
    QString m_toolTip;
};

} // namespace sayloft
