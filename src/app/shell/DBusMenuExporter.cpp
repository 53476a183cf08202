/*
 * Publishes a QMenu over the com.canonical.dbusmenu interface and keeps a tray host's copy of it
 * in step. The host reads rows through the slots (GetLayout, GetGroupProperties, GetProperty),
 * which number each QAction lazily as layoutOf walks it; m_ids and m_actions map each action and
 * its id both ways. An event filter on the root menu and on every submenu it has reached marks
 * layout or property changes, and scheduleFlush gathers them into one queued flush that emits
 * LayoutUpdated or ItemsPropertiesUpdated. Host clicks reach the actions through handleEvent,
 * queued to the event loop, and AboutToShow lets the menu refill itself before the host draws it.
 */
#include "shell/DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>

namespace sayloft {

namespace {

// Properties a row has only in some states; a host told about a change also hears which of them
// went away.
const QStringList kOptionalProperties { QStringLiteral("visible"), QStringLiteral("toggle-type"),
    QStringLiteral("toggle-state"), QStringLiteral("children-display"), QStringLiteral("shortcut") };

// A menu text as a host reads it: "&" marks a mnemonic in Qt ("&&" a plain "&"), "_" in the host,
// where a plain "_" is written twice. The shortcut column after a tab is sent apart.
QString labelOf(const QString& text)
{
    // Only the text before the first tab is the label. For example, "Save && &Quit_now\tCtrl+Q"
    // becomes "Save & _Quit__now".
    const QString shown = text.section(QLatin1Char('\t'), 0, 0);
    QString label;
    label.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c == QLatin1Char('&')) {
            // A lone "&" at the very end has no character to mark and is dropped.
            if (i + 1 < shown.size()) {
                ++i;
                label += shown[i] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_") + shown[i];
            }
        } else if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

// The host's name of a modifier or key written as a menu shows it ("Ctrl", "Shift", "Super", "R").
QString keyNameOf(const QString& part)
{
    if (part == QLatin1String("Ctrl")) {
        return QStringLiteral("Control");
    }
    if (part == QLatin1String("Meta")) {
        return QStringLiteral("Super");
    }
    return part;
}

// A shortcut as a host reads it: one list of key names per chord, the key last.
QList<QStringList> shortcutOf(const QAction& action)
{
    // PortableText gives untranslated names joined by "+" and chords joined by ", ", which the
    // splitting below relies on.
    QString written = action.shortcut().toString(QKeySequence::PortableText);
    if (written.isEmpty()) {
        // A global hot key is written in the shortcut column only; it works wherever the keyboard is.
        written = action.text().section(QLatin1Char('\t'), 1);
    }
    if (written.isEmpty()) {
        return {};
    }
    QList<QStringList> chords;
    // For example, "Ctrl+Shift+R, Ctrl+X" becomes [["Control","Shift","R"],["Control","X"]].
    for (const QString& chord : written.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        QStringList keys;
        // "Ctrl++" holds the plus key itself.
        const bool plusKey = chord.endsWith(QLatin1Char('+'));
        // Splitting "Ctrl++" on "+" while skipping empty parts leaves only "Ctrl", so the plus key
        // is added back by name below, giving ["Control","plus"].
        for (const QString& part : chord.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            keys << keyNameOf(part);
        }
        if (plusKey) {
            keys << QStringLiteral("plus");
        }
        if (!keys.isEmpty()) {
            chords << keys;
        }
    }
    return chords;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // Each child goes in as a variant that wraps the whole nested structure, which is what the av
    // in (ia{sv}av) asks for.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each variant holds the child still marshalled, so it is read back through the same
        // operator, one level of recursion per level of the tree.
        item.children << qdbus_cast<DBusMenuLayoutItem>(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

DBusMenuExporter::DBusMenuExporter(const QDBusConnection& bus, QMenu& menu, QObject* parent)
    : QObject(parent)
    , m_bus(std::make_unique<QDBusConnection>(bus))
    , m_menu(&menu)
{
    // Each type must be known to QtDBus before any slot or signal that uses it can be exported or
    // marshalled.
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    qDBusRegisterMetaType<QList<QStringList>>();
    // The bus looks the signals' argument types up by the names they are declared with.
    qRegisterMetaType<DBusMenuItemList>("sayloft::DBusMenuItemList");
    qRegisterMetaType<DBusMenuItemKeysList>("sayloft::DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEventList>("sayloft::DBusMenuEventList");
    // Only the root menu is watched here; submenus are watched as layoutOf walks them or as
    // eventFilter sees them added or changed.
    watch(menu);
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (!m_path.isEmpty()) {
        m_bus->unregisterObject(m_path);
    }
}

// Once published, later calls return true and keep the first path, whatever path they are given.
bool DBusMenuExporter::publish(const QString& path)
{
    if (!m_path.isEmpty()) {
        return true;
    }
    if (!m_bus->registerObject(path, this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                | QDBusConnection::ExportAllSignals)) {
        return false;
    }
    m_path = path;
    return true;
}

QString DBusMenuExporter::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

int DBusMenuExporter::idOf(QAction* action)
{
    // The address alone cannot be trusted, because the QPointer in m_actions goes null when the
    // action it held is deleted.
    const auto known = m_ids.constFind(action);
    if (known != m_ids.constEnd()) {
        // A submenu that goes takes its rows with it unseen, and a new row may be made at a gone
        // one's address: its id is the gone row's only while that row lives.
        if (m_actions.value(*known) == action) {
            return *known;
        }
        m_actions.remove(*known);
        m_ids.erase(known);
    }
    // Ids only ever count up from 1, so 0 stays free for the root and a stale id from the host
    // never matches a newer row.
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    return id;
}

QAction* DBusMenuExporter::actionOf(int id) const
{
    return m_actions.value(id).data();
}

QMenu* DBusMenuExporter::menuOf(int id) const
{
    if (id == 0) {
        return m_menu.data();
    }
    QAction* action = actionOf(id);
    return action ? action->menu() : nullptr;
}

void DBusMenuExporter::watch(QMenu& menu)
{
    // Installing twice would deliver every event twice.
    menu.removeEventFilter(this);
    menu.installEventFilter(this);
}

QVariantMap DBusMenuExporter::propertiesOf(QAction& action) const
{
    QVariantMap properties;
    // Only a hidden row sends "visible"; a shown row leaves it out.
    if (!action.isVisible()) {
        properties.insert(QStringLiteral("visible"), false);
    }
    // A separator carries only its type and, when hidden, its visibility.
    if (action.isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), labelOf(action.text()));
    properties.insert(QStringLiteral("enabled"), action.isEnabled());
    if (action.isCheckable()) {
        // A checkable row in an exclusive group is drawn as a radio button; any other checkable
        // row is drawn with a check mark.
        const bool radio = action.actionGroup() && action.actionGroup()->isExclusive();
        properties.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action.isChecked() ? 1 : 0);
    }
    if (action.menu()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (const QList<QStringList> shortcut = shortcutOf(action); !shortcut.isEmpty()) {
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    }
    return properties;
}

DBusMenuLayoutItem DBusMenuExporter::layoutOf(int id, QMenu* menu, int depth, const QStringList& names)
{
    DBusMenuLayoutItem item;
    item.id = id;
    QAction* action = actionOf(id);
    if (action) {
        item.properties = propertiesOf(*action);
    } else {
        // With no action the row is the root menu (id 0), which always shows its rows as a
        // submenu.
        item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (!names.isEmpty()) {
        for (auto it = item.properties.begin(); it != item.properties.end();) {
            it = names.contains(it.key()) ? std::next(it) : item.properties.erase(it);
        }
    }
    if (!menu || depth == 0) {
        return item;
    }
    for (QAction* child : menu->actions()) {
        QMenu* below = child->menu();
        if (below) {
            watch(*below);
        }
        // Ids are handed out here, so a row first gets an id when a layout that reaches it is
        // built.
        item.children << layoutOf(idOf(child), below, depth < 0 ? depth : depth - 1, names);
    }
    return item;
}

uint DBusMenuExporter::GetLayout(
    int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout)
{
    // The revision is returned even on error, and fail only sends an error reply when the call
    // came over the bus.
    if (parentId != 0 && !actionOf(parentId)) {
        fail(QStringLiteral("No menu row %1").arg(parentId));
        return m_revision;
    }
    layout = layoutOf(parentId, menuOf(parentId), recursionDepth, propertyNames);
    return m_revision;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    DBusMenuItemList items;
    for (const int id : ids) {
        // Rows the host knows no more are left out, as the protocol asks.
        if (id == 0 || actionOf(id)) {
            // Depth 0 and no menu yield only the row's own properties, filtered by the names asked
            // for.
            items << DBusMenuItem { id, layoutOf(id, nullptr, 0, propertyNames).properties };
        }
    }
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name)
{
    if (id != 0 && !actionOf(id)) {
        fail(QStringLiteral("No menu row %1").arg(id));
        // The returned 0 is a placeholder; over the bus the host receives the error reply instead.
        return QDBusVariant(QVariant(0));
    }
    const QVariantMap properties = layoutOf(id, nullptr, 0, { name }).properties;
    if (!properties.contains(name)) {
        fail(QStringLiteral("Menu row %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(properties.value(name));
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId)
{
    // Only an unknown row returns false; events the code does not handle, such as hovering, are
    // accepted and do nothing.
    if (id != 0 && !actionOf(id)) {
        return false;
    }
    // Row 0's opened and closed events only track whether the host shows the menu, and the
    // callback runs on every close.
    if (id == 0 && (eventId == QLatin1String("opened") || eventId == QLatin1String("closed"))) {
        m_openInHost = eventId == QLatin1String("opened");
        if (!m_openInHost && onClosedInHost) {
            onClosedInHost();
        }
        return true;
    }
    if (eventId != QLatin1String("clicked") || id == 0) {
        return true;
    }
    QPointer<QAction> action = actionOf(id);
    // From the event loop, not inside the host's call: a row may open a modal window, and the host
    // waits for its answer.
    QMetaObject::invokeMethod(
        this,
        [action] {
            // The conditions are checked again when the queued call runs, because the action may
            // have been deleted, disabled or changed since the click.
            if (action && action->isEnabled() && !action->isSeparator() && !action->menu()) {
                action->trigger();
            }
        },
        Qt::QueuedConnection);
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    if (!handleEvent(id, eventId)) {
        fail(QStringLiteral("No menu row %1").arg(id));
    }
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events)
{
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
        if (!handleEvent(event.id, event.eventId)) {
            unknown << event.id;
        }
    }
    // An error is sent only when the list is non-empty and every one of its rows is unknown;
    // otherwise the unknown ids are returned to the host.
    if (!events.isEmpty() && unknown.size() == events.size()) {
        fail(QStringLiteral("None of the menu rows is known"));
    }
    return unknown;
}

bool DBusMenuExporter::AboutToShow(int id)
{
    if (id != 0 && !actionOf(id)) {
        fail(QStringLiteral("No menu row %1").arg(id));
        return false;
    }
    QMenu* menu = menuOf(id);
    if (!menu) {
        return false;
    }
    const uint before = m_revision;
    // The menu is filled anew each time it opens; the host's copy opens now.
    emit menu->aboutToShow();
    if (m_flushPending) {
        flush();
    }
    // Only a layout change raises the revision, so true means the host should read the layout
    // again. Property changes reach the host as a signal.
    return m_revision != before;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    QList<int> updatesNeeded;
    for (const int id : ids) {
        if (id != 0 && !actionOf(id)) {
            idErrors << id;
            continue;
        }
        QMenu* menu = menuOf(id);
        if (!menu) {
            continue;
        }
        const uint before = m_revision;
        emit menu->aboutToShow();
        if (m_flushPending) {
            flush();
        }
        if (m_revision != before) {
            updatesNeeded << id;
        }
    }
    return updatesNeeded;
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded: {
        // A submenu added with its row is watched now so that its own changes are seen before any
        // layout walk reaches it.
        QAction* action = static_cast<QActionEvent*>(event)->action();
        if (QMenu* below = action->menu()) {
            watch(*below);
        }
        m_layoutChanged = true;
        scheduleFlush();
        break;
    }
    case QEvent::ActionRemoved: {
        // The action may be on its way out: its address is all that is used.
        QAction* action = static_cast<QActionEvent*>(event)->action();
        // Removing the row from m_changed keeps flush from looking up an id that no longer exists.
        const auto known = m_ids.find(action);
        if (known != m_ids.end()) {
            m_actions.remove(*known);
            m_changed.remove(*known);
            m_ids.erase(known);
        }
        m_layoutChanged = true;
        scheduleFlush();
        break;
    }
    case QEvent::ActionChanged: {
        QAction* action = static_cast<QActionEvent*>(event)->action();
        if (QMenu* below = action->menu()) {
            watch(*below);
        }
        // A row without an id has not been sent to the host yet, so it will reach the host in full
        // with the next layout, and its change is not queued.
        if (const int id = m_ids.value(action, 0); id != 0) {
            m_changed.insert(id);
            scheduleFlush();
        }
        break;
    }
    default:
        break;
    }
    // The base filter returns false, so the menu still handles every event itself.
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::scheduleFlush()
{
    if (m_flushPending) {
        return;
    }
    m_flushPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // AboutToShow may already have flushed, in which case this queued call finds nothing
            // to do.
            if (m_flushPending) {
                flush();
            }
        },
        Qt::QueuedConnection);
}

void DBusMenuExporter::flush()
{
    m_flushPending = false;
    // A layout change covers any property changes gathered in the same turn, so those are dropped
    // rather than sent separately.
    if (m_layoutChanged) {
        // A new layout carries every row's properties.
        m_layoutChanged = false;
        m_changed.clear();
        // Rows that went unseen (with their submenu) leave no ids behind.
        for (auto it = m_actions.begin(); it != m_actions.end();) {
            if (it->isNull()) {
                // Rows deleted together with their submenu never send ActionRemoved to this
                // filter. Their address is found by searching m_ids for the id.
                m_ids.remove(m_ids.key(it.key()));
                it = m_actions.erase(it);
            } else {
                ++it;
            }
        }
        ++m_revision;
        // Parent 0 tells the host that the whole tree may have changed.
        emit LayoutUpdated(m_revision, 0);
        return;
    }
    if (m_changed.isEmpty()) {
        return;
    }
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (const int id : std::as_const(m_changed)) {
        QAction* action = actionOf(id);
        if (!action) {
            continue;
        }
        DBusMenuItem item { id, propertiesOf(*action) };
        DBusMenuItemKeys gone { id, {} };
        // Each optional property the row now lacks is listed as removed. Without this, the host
        // would keep showing, for example, a shortcut the row no longer has.
        for (const QString& name : kOptionalProperties) {
            if (!item.properties.contains(name)) {
                gone.properties << name;
            }
        }
        updated << item;
        removed << gone;
    }
    m_changed.clear();
    if (!updated.isEmpty()) {
        emit ItemsPropertiesUpdated(updated, removed);
    }
}

void DBusMenuExporter::fail(const QString& message)
{
    // Only sends an error reply when the call came over the bus; direct calls just return their
    // fallback value.
    if (calledFromDBus()) {
        sendErrorReply(QDBusError::InvalidArgs, message);
    }
}

} // namespace sayloft
