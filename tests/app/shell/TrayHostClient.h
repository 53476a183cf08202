#pragma once

#include "shell/DBusMenuExporter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QStringList>
#include <QTest>

#include <ostream>
#include <utility>

// Readable lists of texts (rows, bus names) in test failure messages.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{ \"" << texts.join("\", \"").toStdString() << "\" }";
}

namespace sayloft::test {

// A tray host's side of the session bus: reads an item's properties and its menu, and clicks rows,
// as a panel does. Each call waits (bounded) with this thread's event loop running, as the item
// under test may answer from it. Empty answers when the call timed out.
class TrayHostClient
{
public:
    explicit TrayHostClient(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<QList<QStringList>>();
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
        const QVariantList& arguments)
    {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) {
            return {};
        }
        return pending.reply();
    }

    QVariant itemProperty(const QString& service, const QString& name)
    {
        const QDBusMessage reply = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
            { QString("org.kde.StatusNotifierItem"), name });
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QDBusMessage menuCall(
        const QString& service, const QString& path, const QString& method, const QVariantList& arguments)
    {
        return call(service, path, "com.canonical.dbusmenu", method, arguments);
    }

    // The whole menu and the revision it belongs to.
    std::pair<uint, DBusMenuLayoutItem> layout(const QString& service, const QString& path)
    {
        const QDBusMessage reply = menuCall(service, path, "GetLayout", { 0, -1, QStringList() });
        return { reply.arguments().value(0).toUInt(),
            qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>()) };
    }

    QDBusMessage click(const QString& service, const QString& path, int id)
    {
        return menuCall(
            service, path, "Event", { id, QString("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u });
    }

private:
    QDBusConnection m_bus;
};

// One row as a host shows it: its label, or "---" for a separator, with the marks a host draws:
// "[off]" greyed out, "[x]"/"[ ]" a check mark, "[Control+D]" a shortcut, and its submenu's rows.
inline QString describeRow(const DBusMenuLayoutItem& row)
{
    const QVariantMap& p = row.properties;
    if (p.value("type").toString() == "separator") {
        return "---";
    }
    QString text = p.value("label").toString();
    if (!p.value("enabled", true).toBool()) {
        text += " [off]";
    }
    if (p.contains("toggle-type")) {
        text += p.value("toggle-state").toInt() == 1 ? " [x]" : " [ ]";
    }
    if (p.contains("shortcut")) {
        QStringList chords;
        for (const QStringList& keys : qdbus_cast<QList<QStringList>>(p.value("shortcut").value<QDBusArgument>())) {
            chords << keys.join('+');
        }
        text += " [" + chords.join(", ") + "]";
    }
    if (!row.children.isEmpty()) {
        QStringList below;
        for (const DBusMenuLayoutItem& child : row.children) {
            below << describeRow(child);
        }
        text += " {" + below.join(" | ") + "}";
    }
    return text;
}

// The top-level rows as a host shows them.
inline QStringList describeRows(const DBusMenuLayoutItem& root)
{
    QStringList rows;
    for (const DBusMenuLayoutItem& row : root.children) {
        rows << describeRow(row);
    }
    return rows;
}

// The id of the first row with this label, submenus included; -1 when there is none.
inline int rowId(const DBusMenuLayoutItem& root, const QString& label)
{
    for (const DBusMenuLayoutItem& row : root.children) {
        if (row.properties.value("label").toString() == label) {
            return row.id;
        }
        if (const int below = rowId(row, label); below >= 0) {
            return below;
        }
    }
    return -1;
}

} // namespace sayloft::test
