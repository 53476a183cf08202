#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AXError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sayloft {

// One accessible object on the accessibility bus: its application's bus name and its path.
struct AtSpiRef
{
    QString bus;
    QString path;
    bool isNull() const;
    bool operator==(const AtSpiRef&) const = default;
};

inline const QString kAtSpiRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString kAtSpiRegistry = QStringLiteral("org.a11y.atspi.Registry");

// The connections to the accessibility bus: one per calling thread, made on first use, so a thread
// that waits for a hung application never holds up another thread's requests. Calls are sent
// together and awaited together: one round trip for a whole batch, each call bounded by the
// time-out given. Safe to use from any thread. The owner (the back end) outlives every call.
class AtSpiBus
{
public:
    AtSpiBus();
    ~AtSpiBus();
    AtSpiBus(const AtSpiBus&) = delete;
    AtSpiBus& operator=(const AtSpiBus&) = delete;

    // Sends every message, then waits for every answer (in order). When there is no accessibility
    // bus, every answer is an error message and `error()` of it gives ApiDisabled. A message whose
    // destination or path is malformed is never sent: its answer is an error for which `error()`
    // gives InvalidElement.
    std::vector<QDBusMessage> callAll(const std::vector<QDBusMessage>& messages, int timeoutMs);
    // The same, each message bounded by its own time-out (`timeoutsMs[i]` for `messages[i]`): the
    // questions to several applications, each waited for no longer than its own time-out allows.
    std::vector<QDBusMessage> callAll(const std::vector<QDBusMessage>& messages, const std::vector<int>& timeoutsMs);
    QDBusMessage call(const QDBusMessage& message, int timeoutMs);
    // Whether the accessibility bus can be reached from this thread. Notices a bus that went away
    // and connects to the one there is now.
    bool isReachable();
    // Changes each time the accessibility bus is found gone: whatever was learnt from it (unique
    // names, objects) means nothing on the next one.
    std::uint64_t busGeneration() const { return m_busGeneration; }

    // Counters of the messages sent and of the round trips (batches waited for).
    std::uint64_t messageCount() const { return m_messages; }
    std::uint64_t roundTripCount() const { return m_roundTrips; }
    void resetCounters();

    // The error an answer stands for: Success for a reply, else the mapped D-Bus error.
    static AXError error(const QDBusMessage& reply);
    // Whether an error answer says that the application has gone away: only the message bus can
    // tell, so the same error names sent by the application itself say nothing of the kind.
    static bool isGone(const QDBusMessage& reply);
    // Where the accessibility bus is: AT_SPI_BUS_ADDRESS, else what its launcher on the session
    // bus answers; empty when neither tells. Asks anew on every call.
    static QString findAddress();

private:
    // A thread's connection, and the bus generation it was made in.
    struct Connection
    {
        QString name;
        std::uint64_t busGeneration = 0;
    };

    std::optional<QDBusConnection> connection();
    QString address();
    void dropConnection(const QString& name);
    // The bus of `lost` went away; forgets its address. Called with m_mutex held.
    void busLost(const Connection& lost);

    std::mutex m_mutex;
    QString m_address;
    std::map<std::thread::id, Connection> m_connections;
    std::uint64_t m_generation = 0;
    std::atomic<std::uint64_t> m_busGeneration = 0;
    std::atomic<std::uint64_t> m_messages = 0;
    std::atomic<std::uint64_t> m_roundTrips = 0;
};

// Building requests and reading answers.
namespace AtSpiMessage {

QDBusMessage method(const AtSpiRef& ref, const char* interface, const char* name, const QVariantList& args = {});
// org.freedesktop.DBus.Properties.Get of one property.
QDBusMessage property(const AtSpiRef& ref, const char* interface, const char* name);

// Whether a bus name or an object path that another process sent may be used as the destination
// of a request, by the rules libdbus applies: libdbus ends the process on a message addressed to
// a malformed one, and Qt's own checks let some through (a name of a single element).
bool isValidBusName(const QString& name);
bool isValidPath(const QString& path);

// The first argument of a reply, with a D-Bus variant unwrapped; invalid for an error.
QVariant first(const QDBusMessage& reply);
// A reference `(so)`; nothing for another type, and for a malformed bus name or path (no element).
std::optional<AtSpiRef> ref(const QVariant& value);
// A list of references `a(so)`, the malformed ones left out.
std::vector<AtSpiRef> refs(const QVariant& value);
std::vector<std::uint32_t> uints(const QVariant& value);
// An answer the protocol types as a 32-bit int ("i"): any integer type of D-Bus holding a value in
// that range. Nothing for another type or a value outside it, which no well-behaved application
// sends, so that offsets computed from it stay in range.
std::optional<std::int32_t> int32(const QVariant& value);
std::map<QString, QString> stringMap(const QVariant& value);
// A struct of four integers, as GetExtents answers.
std::optional<std::array<int, 4>> rect(const QVariant& value);
// All arguments of a reply as integers (GetSelection, GetCharacterExtents ...).
std::vector<int> ints(const QDBusMessage& reply);

} // namespace AtSpiMessage
} // namespace sayloft
