/*
 * Holds one named D-Bus connection to the accessibility bus for each calling thread, made on first
 * use. It keeps the bus address cached under a mutex and reconnects after the bus is lost. A
 * per-object generation counter makes every new connection name unique. callAll sends a whole list
 * asynchronously, then collects the answers in order. Messages that cannot be sent, and calls made
 * when there is no bus, get error replies under names of this file's own, which error() maps back
 * to AXError values. The AtSpiMessage helpers build requests and read answers, checking each D-Bus
 * signature first and giving an empty or null result for any other shape.
 */
#include "AtSpiBus.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>

#include <dbus/dbus.h>

#include <algorithm>
#include <limits>

namespace sayloft {

namespace {

constexpr int kAddressTimeoutMs = 2000;

// These error names come only from this code, never from the bus; error() checks them before the
// standard D-Bus types.
const QString kNoBusError = QStringLiteral("org.sayloft.Error.NoAccessibilityBus");
const QString kMalformedError = QStringLiteral("org.sayloft.Error.MalformedReference");

QDBusMessage disabledAnswer(const QDBusMessage& message)
{
    return message.createErrorReply(kNoBusError, QStringLiteral("the accessibility bus cannot be reached"));
}

bool isSendable(const QDBusMessage& message)
{
    return AtSpiMessage::isValidBusName(message.service()) && AtSpiMessage::isValidPath(message.path());
}

} // namespace

bool AtSpiRef::isNull() const
{
    // AT-SPI uses this path for "no object", so a reference carrying it counts as null even when
    // the bus name is set.
    return bus.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null");
}

AtSpiBus::AtSpiBus() = default;

AtSpiBus::~AtSpiBus()
{
    // Each connection is registered in Qt under its name; disconnectFromBus removes it from that
    // registry.
    for (const auto& [thread, made] : m_connections) {
        QDBusConnection::disconnectFromBus(made.name);
    }
}

void AtSpiBus::busLost(const Connection& lost)
{
    QDBusConnection::disconnectFromBus(lost.name);
    // Other threads find their connections to the same bus gone too: counted once.
    if (lost.busGeneration == m_busGeneration) {
        ++m_busGeneration;
    }
    m_address.clear(); // ask for its address again
}

// The lock is released while findAddress blocks, for up to kAddressTimeoutMs, so other threads are
// not held up. Two threads may both look it up; the last one to store its result wins.
QString AtSpiBus::address()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_address.isEmpty()) {
            return m_address;
        }
    }
    const QString found = findAddress();
    std::lock_guard lock(m_mutex);
    m_address = found;
    return found;
}

QString AtSpiBus::findAddress()
{
    // The environment variable comes first; the session bus is only asked when it is unset or
    // empty.
    QString found = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (found.isEmpty()) {
        // The launcher of the accessibility bus tells its address on the session bus.
        auto session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            const auto request = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusReply<QString> reply = session.call(request, QDBus::Block, kAddressTimeoutMs);
            if (reply.isValid()) {
                found = reply.value();
            }
        }
    }
    return found;
}

// A thread's connection is reused while it is still connected. A dead one is dropped, counted
// through busLost, and replaced by a new connection under a fresh name.
std::optional<QDBusConnection> AtSpiBus::connection()
{
    const auto thread = std::this_thread::get_id();
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_connections.find(thread); it != m_connections.end()) {
            QDBusConnection existing(it->second.name);
            if (existing.isConnected()) {
                return existing;
            }
            busLost(it->second);
            m_connections.erase(it);
        }
    }
    const QString where = address();
    if (where.isEmpty()) {
        return std::nullopt;
    }
    QString name;
    {
        std::lock_guard lock(m_mutex);
        // The name joins this object's address in hex with a counter that only grows. Qt's
        // connectToBus gives back an existing connection of the same name, so a fresh name makes
        // sure a new one is made.
        name = QStringLiteral("sayloft-atspi-%1-%2").arg(reinterpret_cast<quintptr>(this), 0, 16).arg(++m_generation);
    }
    QDBusConnection made = QDBusConnection::connectToBus(where, name);
    // On failure the name is unregistered and the address forgotten, so the next attempt looks it
    // up again; the address may be stale.
    if (!made.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        std::lock_guard lock(m_mutex);
        m_address.clear();
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    // The connection records the generation it was made in, so busLost can tell whether this loss
    // has already been counted.
    m_connections[thread] = Connection { name, m_busGeneration };
    return made;
}

// callAll only knows the connection by its name, so the map is searched by name instead of by
// thread.
void AtSpiBus::dropConnection(const QString& name)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->second.name == name) {
            busLost(it->second);
            m_connections.erase(it);
            return;
        }
    }
}

bool AtSpiBus::isReachable()
{
    return connection().has_value();
}

std::vector<QDBusMessage> AtSpiBus::callAll(const std::vector<QDBusMessage>& messages, int timeoutMs)
{
    return callAll(messages, std::vector<int>(messages.size(), timeoutMs));
}

std::vector<QDBusMessage> AtSpiBus::callAll(
    const std::vector<QDBusMessage>& messages, const std::vector<int>& timeoutsMs)
{
    std::vector<QDBusMessage> answers;
    answers.reserve(messages.size());
    // An empty list returns at once: no connection is attempted and no round trip is counted.
    if (messages.empty()) {
        return answers;
    }
    auto bus = connection();
    if (!bus) {
        for (const auto& message : messages) {
            answers.push_back(disabledAnswer(message));
        }
        return answers;
    }
    std::vector<std::optional<QDBusPendingCall>> pending;
    pending.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!isSendable(messages[i])) {
            pending.emplace_back();
            continue;
        }
        // Missing entries take the last time-out given, and an empty list takes 1 ms. A value
        // below 1 is raised to 1, so Qt's -1 (its default time-out) never gets through.
        const int timeout = i < timeoutsMs.size() ? timeoutsMs[i] : (timeoutsMs.empty() ? 1 : timeoutsMs.back());
        pending.emplace_back(bus->asyncCall(messages[i], std::max(1, timeout)));
        // Only messages actually sent are counted; malformed ones are not.
        ++m_messages;
    }
    ++m_roundTrips;
    bool disconnected = false;
    // Every call was sent before the first wait, so applications work at the same time and the
    // whole wait is about the longest time-out, not their sum.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto& call = pending[i];
        if (!call) {
            answers.push_back(messages[i].createErrorReply(
                kMalformedError, QStringLiteral("the destination or path of the request is malformed")));
            continue;
        }
        call->waitForFinished();
        answers.push_back(call->reply());
        // Waiting goes on after a Disconnected error, so every message still gets its own answer
        // before the connection is dropped.
        disconnected = disconnected || call->error().type() == QDBusError::Disconnected;
    }
    if (disconnected) {
        // Dropping the connection bumps the bus generation and clears the address, so the next
        // call reconnects to whatever bus exists by then.
        dropConnection(bus->name());
    }
    return answers;
}

QDBusMessage AtSpiBus::call(const QDBusMessage& message, int timeoutMs)
{
    return callAll({ message }, timeoutMs).front();
}

void AtSpiBus::resetCounters()
{
    m_messages = 0;
    m_roundTrips = 0;
}

AXError AtSpiBus::error(const QDBusMessage& reply)
{
    // A default-constructed message, like those AtSpiBoundedBatches pads with, is neither a reply
    // nor an error and maps to Failure.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return AXError::Success;
    }
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return AXError::Failure;
    }
    if (reply.errorName() == kNoBusError) {
        return AXError::ApiDisabled;
    }
    if (reply.errorName() == kMalformedError) {
        return AXError::InvalidElement;
    }
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return AXError::CannotComplete;
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::Disconnected:
        return AXError::InvalidElement;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
        return AXError::AttributeUnsupported;
    case QDBusError::InvalidArgs:
        return AXError::IllegalArgument;
    default:
        break;
    }
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return AXError::InvalidElement;
    }
    return AXError::Failure;
}

bool AtSpiBus::isGone(const QDBusMessage& reply)
{
    // The sender of an error reply is checked, so an application cannot report itself gone by
    // sending these names.
    if (reply.type() != QDBusMessage::ErrorMessage || reply.service() != QLatin1String("org.freedesktop.DBus")) {
        return false;
    }
    const auto type = QDBusError(reply).type();
    return type == QDBusError::ServiceUnknown
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

namespace AtSpiMessage {

QDBusMessage method(const AtSpiRef& ref, const char* interface, const char* name, const QVariantList& args)
{
    auto message
        = QDBusMessage::createMethodCall(ref.bus, ref.path, QString::fromLatin1(interface), QString::fromLatin1(name));
    message.setArguments(args);
    return message;
}

QDBusMessage property(const AtSpiRef& ref, const char* interface, const char* name)
{
    return method(
        ref, "org.freedesktop.DBus.Properties", "Get", { QString::fromLatin1(interface), QString::fromLatin1(name) });
}

// Only one level of D-Bus variant is unwrapped. An error reply, or one with no arguments, gives an
// invalid QVariant.
QVariant first(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Example: ":1.42" splits into "1" and "42" and passes; ":1" gives one element and ":1..2" an
// empty one, so both fail.
bool isValidBusName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // A NUL would end the name early for libdbus: what it checked would not be what is sent.
    if (utf8.isEmpty() || utf8.contains('\0') || !dbus_validate_bus_name(utf8.constData(), nullptr)) {
        return false;
    }
    // libdbus lets a unique name of one element (":1") or with an empty one (":.a") through; the
    // message bus gives every connection a name of two or more.
    if (utf8.startsWith(':')) {
        const auto elements = utf8.mid(1).split('.');
        return elements.size() >= 2
            && std::none_of(elements.begin(), elements.end(), [](const QByteArray& e) { return e.isEmpty(); });
    }
    return true;
}

bool isValidPath(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return !utf8.isEmpty() && !utf8.contains('\0') && dbus_validate_path(utf8.constData(), nullptr);
}

namespace {

// Reads the `(so)` at the argument's position; nothing when another type is there.
std::optional<AtSpiRef> readRef(const QDBusArgument& argument)
{
    // The whole signature must be exactly (so) before the structure is entered.
    if (argument.currentSignature() != QLatin1String("(so)")) {
        return std::nullopt;
    }
    AtSpiRef out;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> out.bus >> path;
    argument.endStructure();
    out.path = path.path();
    return out;
}

bool isWellFormed(const AtSpiRef& ref)
{
    return isValidBusName(ref.bus) && isValidPath(ref.path);
}

} // namespace

// A value that is not a QDBusArgument, a plain string for instance, gives nothing.
std::optional<AtSpiRef> ref(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    auto out = readRef(value.value<QDBusArgument>());
    if (!out || !isWellFormed(*out)) {
        return std::nullopt;
    }
    return out;
}

std::vector<AtSpiRef> refs(const QVariant& value)
{
    std::vector<AtSpiRef> out;
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return out;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(so)")) {
        return out;
    }
    argument.beginArray();
    // Reading stops at the first element that is not (so), while a malformed reference is only
    // skipped. Example: [(":1.5","/a"), (":1","/b"), (":1.6","/c")] gives the first and the third.
    while (!argument.atEnd()) {
        auto item = readRef(argument);
        if (!item) {
            break;
        }
        if (isWellFormed(*item)) {
            out.push_back(std::move(*item));
        }
    }
    argument.endArray();
    return out;
}

std::vector<std::uint32_t> uints(const QVariant& value)
{
    std::vector<std::uint32_t> out;
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("au")) {
            return out;
        }
        argument.beginArray();
        while (!argument.atEnd()) {
            uint item = 0;
            argument >> item;
            out.push_back(item);
        }
        argument.endArray();
        return out;
    }
    // A value that is already a list is read item by item; items that do not convert become 0, and
    // a value that is not a list gives an empty result.
    for (const auto& item : value.toList()) {
        out.push_back(item.toUInt());
    }
    return out;
}

std::optional<std::int32_t> int32(const QVariant& value)
{
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // Unsigned types are only checked against the maximum, signed ones against both bounds.
    // Example: a UInt 3000000000 gives nothing and a LongLong -5 gives -5. Doubles, booleans and
    // strings give nothing.
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        return n <= qulonglong(kMax) ? std::optional(std::int32_t(n)) : std::nullopt;
    }
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qlonglong n = value.toLongLong();
        return n >= kMin && n <= kMax ? std::optional(std::int32_t(n)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::map<QString, QString> stringMap(const QVariant& value)
{
    std::map<QString, QString> out;
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return out;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{ss}")) {
        return out;
    }
    argument.beginMap();
    while (!argument.atEnd()) {
        QString key;
        QString item;
        argument.beginMapEntry();
        argument >> key >> item;
        argument.endMapEntry();
        // When a key appears twice, the later value wins.
        out[key] = item;
    }
    argument.endMap();
    return out;
}

std::optional<std::array<int, 4>> rect(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(iiii)")) {
        return std::nullopt;
    }
    std::array<int, 4> out {};
    argument.beginStructure();
    // The four integers are kept in the order they were sent.
    argument >> out[0] >> out[1] >> out[2] >> out[3];
    argument.endStructure();
    return out;
}

std::vector<int> ints(const QDBusMessage& reply)
{
    std::vector<int> out;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return out;
    }
    for (const auto& argument : reply.arguments()) {
        bool ok = false;
        const int n = argument.toInt(&ok);
        // One argument that does not convert empties the whole result, so a partial list is never
        // returned. Example: (3, 7) gives {3, 7}.
        if (!ok) {
            return {};
        }
        out.push_back(n);
    }
    return out;
}

} // namespace AtSpiMessage
} // namespace sayloft
