/*
 * Passes each D-Bus message reaching the receive slot to the stored function; an empty function
 * drops it.
 */
#include "portal/DBusSignalRelay.h"

#include <utility>

namespace sayloft {

DBusSignalRelay::DBusSignalRelay(std::function<void(const QDBusMessage&)> receiver, QObject* parent)
    : QObject(parent)
    , m_receiver(std::move(receiver))
{
}

void DBusSignalRelay::receive(const QDBusMessage& message)
{
    if (m_receiver)
        m_receiver(message);
}

} // namespace sayloft
