#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

class QDBusArgument;
class QDBusConnection;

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

// The tray icon offered to a StatusNotifierItem host (a KDE panel, GNOME's AppIndicator extension,
// waybar) on the session bus: its pictures and tooltip, and a click or a request for its context
// menu handed to `onMenu` with the place on screen. Qt chooses between such a host and an XEmbed
// one once per process, when the first tray icon is made, so a host that starts later is served by
// this item. Exported under its own bus name once `registerWithHost` is called. Main thread; owned
// by the tray's controller.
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
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(sayloft::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(sayloft::SniToolTip ToolTip READ toolTip)

public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    explicit StatusNotifierItem(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Asked with the place on screen (device pixels) where the host wants the menu.
    std::function<void(int x, int y)> onMenu;

    // Puts the item on the bus (once) and asks the host's watcher to show it, without waiting for
    // its answer; false when the bus refused the item. `onRegistered` then hears whether the
    // watcher took it.
    bool registerWithHost();
    std::function<void(bool taken)> onRegistered;
    QString serviceName() const { return m_serviceName; }

    void setIcon(const QIcon& icon);
    // Plain texts.
    void setToolTip(const QString& title);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    bool itemIsMenu() const { return true; }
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

private:
    std::unique_ptr<QDBusConnection> m_bus; // kept out of this header
    QString m_serviceName;
    bool m_exported = false;
    SniPixmaps m_pixmaps;
    QString m_toolTip;
};

} // namespace sayloft
