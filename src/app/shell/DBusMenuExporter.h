#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAction;
class QDBusArgument;
class QDBusConnection;
class QMenu;

namespace sayloft {

// A row and the rows below it as a tray host reads the layout: (ia{sv}av), each child a variant
// holding the same structure.
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// A row's properties: (ia{sv}).
struct DBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// The names of properties a row no longer has: (ias).
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList properties;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// One event of a group a host sends at once: (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace sayloft

Q_DECLARE_METATYPE(sayloft::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(sayloft::DBusMenuItem)
Q_DECLARE_METATYPE(sayloft::DBusMenuItemKeys)
Q_DECLARE_METATYPE(sayloft::DBusMenuEvent)

namespace sayloft {

// A QMenu offered to tray hosts over com.canonical.dbusmenu, so that a host that draws menus itself
// (a KDE panel, GNOME's AppIndicator extension, waybar) shows the tray menu with its rows, enabled
// states, check marks, separators and submenus. It follows the menu as it changes: rows added or
// removed reach the host as LayoutUpdated, a changed row as ItemsPropertiesUpdated, gathered into
// one notice per turn of the event loop. Row 0 is the menu itself; every other row keeps its id for
// as long as its action lives, and ids are never reused, so a click on a row the host showed before
// a rebuild finds nothing rather than the row now in its place. Main thread; owned by the tray item;
// the menu outlives it.
class DBusMenuExporter : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuExporter(const QDBusConnection& bus, QMenu& menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Puts the menu on the bus at `path` (once); false when the bus refused it.
    bool publish(const QString& path);
    QString path() const { return m_path; }

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }
    // Goes up by one with every change of rows the host has been told about.
    uint revision() const { return m_revision; }
    // The host said it opened the menu and has not said it closed it.
    bool isOpenInHost() const { return m_openInHost; }
    // The host closed its copy of the menu.
    std::function<void()> onClosedInHost;

public slots:
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList& propertyNames, sayloft::DBusMenuLayoutItem& layout);
    sayloft::DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const sayloft::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(
        const sayloft::DBusMenuItemList& updatedProps, const sayloft::DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QAction* actionOf(int id) const;
    // The menu a row opens: the root menu for 0, a submenu's for its row; null for plain rows.
    QMenu* menuOf(int id) const;
    void watch(QMenu& menu);
    QVariantMap propertiesOf(QAction& action) const;
    DBusMenuLayoutItem layoutOf(int id, QMenu* menu, int depth, const QStringList& names);
    // Runs a host's event; false when the row is unknown.
    bool handleEvent(int id, const QString& eventId);
    // Brings the host's copy up to date now: a new revision, or the changed rows.
    void flush();
    void scheduleFlush();
    void fail(const QString& message);

    std::unique_ptr<QDBusConnection> m_bus; // kept out of this header
    QPointer<QMenu> m_menu;
    QString m_path;
    uint m_revision = 1;
    int m_nextId = 1;
    QHash<QAction*, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    bool m_layoutChanged = false;
    QSet<int> m_changed;
    bool m_flushPending = false;
    bool m_openInHost = false;
};

} // namespace sayloft
