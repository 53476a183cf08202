#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace sayloft {

// Hands every D-Bus signal it is connected to (QDBusConnection::connect with the slot
// "receive(QDBusMessage)") to a function, so a class that cannot be a QObject listens on the bus.
// Lives on the thread of its owner, which owns it.
class DBusSignalRelay : public QObject
{
    Q_OBJECT

public:
    explicit DBusSignalRelay(std::function<void(const QDBusMessage&)> receiver, QObject* parent = nullptr);

public slots:
    void receive(const QDBusMessage& message);

private:
    std::function<void(const QDBusMessage&)> m_receiver;
};

} // namespace sayloft
