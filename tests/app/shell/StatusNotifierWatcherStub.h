#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace sayloft::test {

// The tray watcher a desktop panel runs, reduced to what makes a program offer its tray icon over
// D-Bus: it says a host is there and records the items that register.
class StatusNotifierWatcherStub : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // An item names its bus name or only its path; the sender is the bus name then.
        const QString name = service.startsWith('/') ? message().service() : service;
        m_items << name;
        emit registered(name);
    }
    void RegisterStatusNotifierHost(const QString&) { }

signals:
    void registered(const QString& service);
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

} // namespace sayloft::test
