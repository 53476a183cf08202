#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace sayloft::test {

// The tray watcher a desktop panel runs, reduced to what makes a program offer its tray icon over
// D-Bus: it records the items that register, says whether a tray host is there, and can turn the
// next items away as a busy or half-started watcher does.
class StatusNotifierWatcherStub : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit StatusNotifierWatcherStub(bool hostRegistered = true)
        : m_hostRegistered(hostRegistered)
    {
    }

    // Serves the watcher on `bus` under its well-known name.
    bool serveOn(QDBusConnection bus)
    {
        return bus.registerObject("/StatusNotifierWatcher", this,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                       | QDBusConnection::ExportAllSignals)
            && bus.registerService("org.kde.StatusNotifierWatcher");
    }

    bool isHostRegistered() const { return m_hostRegistered; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
    // Turns the next `count` registrations away with an error.
    void rejectNext(int count) { m_rejections = count; }
    int rejected() const { return m_rejected; }
    // A tray host registers, as a panel does once it is up.
    void hostArrives() { RegisterStatusNotifierHost("org.kde.StatusNotifierHost-1"); }
    // The tray host goes (its panel quit), as watchers that say so tell.
    void hostLeaves()
    {
        m_hostRegistered = false;
        emit StatusNotifierHostUnregistered();
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        if (m_rejections > 0) {
            --m_rejections;
            ++m_rejected;
            sendErrorReply(QDBusError::Failed, "the watcher is not ready");
            emit turnedAway();
            return;
        }
        // An item names its bus name or only its path; the sender is the bus name then.
        const QString name = service.startsWith('/') ? message().service() : service;
        m_items << name;
        emit registered(name);
    }
    void RegisterStatusNotifierHost(const QString&)
    {
        m_hostRegistered = true;
        emit StatusNotifierHostRegistered();
    }

signals:
    void registered(const QString& service);
    void turnedAway();
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    bool m_hostRegistered = true;
    int m_rejections = 0;
    int m_rejected = 0;
    QStringList m_items;
};

} // namespace sayloft::test
