/*
 * Puts a scripted AT-SPI application on the accessibility bus. The constructor finds that bus
 * through the session bus, opens a uniquely named connection, hands every path under the
 * accessible prefix to a Handler on a separate thread, and embeds the root with the registry. Each
 * incoming call reaches answer, which logs it under the mutex, looks up the object by path, and
 * applies the first matching misbehaviour rule or else builds a reply in answerFromData. The test
 * thread edits objects and rules and reads the call log through the same mutex, so both threads
 * share m_objects, m_rules and m_calls. Streaming operators and registered metatypes let
 * references and rectangles travel as D-Bus structures.
 */
#include "ScriptedAtSpiApp.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace sayloft::test::scripted {

// A reference in the form the bus carries it, `(so)`.
struct WireRef
{
    QString bus;
    QDBusObjectPath path;
};

// GetExtents' answer, `(iiii)`.
struct WireRect
{
    std::array<int, 4> v {};
};

// Writes the pair as one structure, so a list of them marshals as an array of `(so)`.
QDBusArgument& operator<<(QDBusArgument& out, const WireRef& ref)
{
    out.beginStructure();
    out << ref.bus << ref.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, WireRef& ref)
{
    in.beginStructure();
    in >> ref.bus >> ref.path;
    in.endStructure();
    return in;
}

// Four ints in one structure, in the order Object::extents holds them.
QDBusArgument& operator<<(QDBusArgument& out, const WireRect& rect)
{
    out.beginStructure();
    out << rect.v[0] << rect.v[1] << rect.v[2] << rect.v[3];
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, WireRect& rect)
{
    in.beginStructure();
    in >> rect.v[0] >> rect.v[1] >> rect.v[2] >> rect.v[3];
    in.endStructure();
    return in;
}

} // namespace sayloft::test::scripted

// Lets QVariant carry the wire structs; registerTypes then gives QtDBus their signatures.
Q_DECLARE_METATYPE(sayloft::test::scripted::WireRef)
Q_DECLARE_METATYPE(sayloft::test::scripted::WireRect)

namespace sayloft::test {

using scripted::WireRect;
using scripted::WireRef;

namespace {

// Paired with this connection's own bus name, this forms the null reference answered wherever a
// Ref is absent or an index is out of range.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// Showing, visible and enabled: the states of an object on screen.
constexpr uint kOnScreenStates = (1U << 8) | (1U << 25) | (1U << 30);
constexpr uint kFocusedState = 1U << 12;

// Numbers the connection names so that each instance opens its own connection rather than getting
// another instance's by name.
std::atomic<int> s_connections = 0;

// Runs before any message is built; without it QtDBus could not marshal the wire structs, lists of
// references or the string map that GetAttributes answers.
void registerTypes()
{
    qDBusRegisterMetaType<WireRef>();
    qDBusRegisterMetaType<QList<WireRef>>();
    qDBusRegisterMetaType<WireRect>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

QVariant wire(const ScriptedAtSpiApp::Ref& ref)
{
    return QVariant::fromValue(WireRef { ref.bus, QDBusObjectPath(ref.path) });
}

QVariant wireList(const std::vector<ScriptedAtSpiApp::Ref>& refs)
{
    QList<WireRef> out;
    for (const auto& ref : refs) {
        out.push_back(WireRef { ref.bus, QDBusObjectPath(ref.path) });
    }
    return QVariant::fromValue(out);
}

// Builds a reply to the call that carries exactly the given arguments, in order.
QDBusMessage withArguments(const QDBusMessage& call, const QVariantList& arguments)
{
    auto reply = call.createReply();
    reply.setArguments(arguments);
    return reply;
}

// The member a rule names: a property's name for a property, else the method's.
QString memberOf(const QDBusMessage& call)
{
    // Properties Get and Set carry the interface and then the property name, so the name is
    // argument 1; GetAll has one argument and keeps its method name.
    if (call.interface() == QLatin1String("org.freedesktop.DBus.Properties") && call.arguments().size() >= 2) {
        return call.arguments().at(1).toString();
    }
    return call.member();
}

} // namespace

// Hands every call below the application's objects to the script.
class ScriptedAtSpiApp::Handler : public QDBusVirtualObject
{
public:
    explicit Handler(ScriptedAtSpiApp& app)
        : m_app(app)
    {
    }
    // Answers on the connection the call arrived on; when the script chooses silence nothing is
    // sent, and the caller waits out its own timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (auto reply = m_app.answer(message)) {
            connection.send(*reply);
        }
        return true;
    }
    // No introspection data is offered, so callers must already know the interfaces.
    QString introspect(const QString&) const override { return {}; }

private:
    ScriptedAtSpiApp& m_app;
};

const QString ScriptedAtSpiApp::kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

ScriptedAtSpiApp::ScriptedAtSpiApp()
    : m_connectionName(QStringLiteral("scripted-atspi-app-%1").arg(++s_connections))
    , m_thread(std::make_unique<QThread>())
{
    registerTypes();
    // The root is in the table before any connection attempt, so it stays there even when the
    // constructor stops with an error.
    Object root;
    root.role = 75; // application
    root.interfaces = { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("org.a11y.atspi.Application") };
    root.name = QStringLiteral("scripted");
    m_objects[kRoot] = root;

    // Asks the session bus for the accessibility bus's address and waits up to 10000 ms; an error
    // or a timeout leaves no arguments.
    const auto address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    if (address.arguments().isEmpty()) {
        m_error = QStringLiteral("no accessibility bus");
        return;
    }
    auto bus = QDBusConnection::connectToBus(address.arguments().constFirst().toString(), m_connectionName);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot connect to the accessibility bus");
        return;
    }
    // Registered first: the bus gives it helpers of its own, which move to its thread with it.
    m_handler = new Handler(*this);
    // SubPath hands the root and every path beneath the prefix to the Handler, which answers from
    // m_objects by exact path.
    const bool registered
        = bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible"), m_handler, QDBusConnection::SubPath);
    m_handler->moveToThread(m_thread.get());
    // The handler is deleted once its thread finishes, and the destructor causes that finish.
    QObject::connect(m_thread.get(), &QThread::finished, m_handler, &QObject::deleteLater);
    m_thread->start();
    if (!registered) {
        m_error = QStringLiteral("cannot register the objects");
        return;
    }
    // Announces the root to the registry as a toolkit does, passing its own reference; any answer
    // other than a method return is recorded as a refusal, with the bus's error text.
    auto embed = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), kRoot,
        QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
    embed.setArguments({ wire(ref(kRoot)) });
    const auto embedded = bus.call(embed, QDBus::Block, 10000);
    if (embedded.type() != QDBusMessage::ReplyMessage) {
        m_error = QStringLiteral("the registry refused it: ") + embedded.errorMessage();
    }
}

ScriptedAtSpiApp::~ScriptedAtSpiApp()
{
    // Removes the objects and drops the connection first, then ends the thread; ending the thread
    // deletes the handler.
    QDBusConnection(m_connectionName)
        .unregisterObject(QStringLiteral("/org/a11y/atspi/accessible"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread->quit();
    m_thread->wait();
}

QString ScriptedAtSpiApp::busName() const
{
    return QDBusConnection(m_connectionName).baseService();
}

// Replaces the whole entry under the mutex, so the answering thread sees either the old object or
// the new one, never a mix.
void ScriptedAtSpiApp::setObject(const QString& path, Object object)
{
    std::lock_guard lock(m_mutex);
    m_objects[path] = std::move(object);
}

// Appends a rule. Rules are checked in the order they were added and the first match decides, so a
// later rule for the same path and member has no effect until behave clears them all.
void ScriptedAtSpiApp::misbehave(
    const std::set<QString>& paths, const QString& member, Misbehaviour how, const QString& errorName)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({ paths, member, how, errorName });
}

void ScriptedAtSpiApp::behave()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

// An empty path matches calls to every object; after GetText(1, -1) on two objects,
// callsOf("GetText") gives {{1, -1}, {1, -1}}.
std::vector<std::vector<int>> ScriptedAtSpiApp::callsOf(const QString& member, const QString& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<int>> out;
    for (const auto& call : m_calls) {
        if (call.member == member && (path.isEmpty() || call.path == path)) {
            out.push_back(call.arguments);
        }
    }
    return out;
}

std::size_t ScriptedAtSpiApp::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

// Each call is logged before the lookup, so calls to unknown paths and silenced calls are counted
// too.
std::optional<QDBusMessage> ScriptedAtSpiApp::answer(const QDBusMessage& call)
{
    std::lock_guard lock(m_mutex);
    const QString member = memberOf(call);
    std::vector<int> numbers;
    for (const QVariant& argument : call.arguments()) {
        // Only int arguments are kept: a Properties call carries strings and logs an empty list,
        // while GetText(2, 4) logs {2, 4}.
        if (argument.typeId() == QMetaType::Int) {
            numbers.push_back(argument.toInt());
        }
    }
    m_calls.push_back({ member, call.path(), std::move(numbers) });
    const auto found = m_objects.find(call.path());
    if (found == m_objects.end()) {
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), call.path());
    }
    // A rule matches on the exact path and on the member as memberOf reports it.
    for (const auto& rule : m_rules) {
        if (!rule.paths.contains(call.path()) || rule.member != member) {
            continue;
        }
        switch (rule.how) {
        case Misbehaviour::Silence:
            return std::nullopt;
        case Misbehaviour::Error:
            return call.createErrorReply(rule.errorName, QStringLiteral("scripted failure"));
        case Misbehaviour::WrongType:
            // A list of doubles, where callers expect some other type.
            return withArguments(call, { QVariant::fromValue(QList<double> { 1.5, -2.5 }) });
        case Misbehaviour::NoArguments:
            return call.createReply();
        // The normal answer followed by a string and a list of doubles, so a caller reading only
        // the leading arguments still finds them.
        case Misbehaviour::ExtraArguments: {
            auto reply = answerFromData(call, found->second, member);
            auto arguments = reply.arguments();
            arguments << QStringLiteral("extra") << QVariant::fromValue(QList<double> { 3.5 });
            reply.setArguments(arguments);
            return reply;
        }
        }
    }
    return answerFromData(call, found->second, member);
}

// Properties calls are matched by property name whatever interface they name, and the value is
// wrapped in a variant. Methods are matched by name alone, in the order below, and an unmatched
// method gets UnknownMethod.
QDBusMessage ScriptedAtSpiApp::answerFromData(const QDBusMessage& call, const Object& o, const QString& member) const
{
    const auto args = call.arguments();
    // A missing argument reads as 0.
    const auto arg = [&args](int i) { return i < args.size() ? args.at(i).toInt() : 0; };
    const auto one = [&call](const QVariant& v) { return withArguments(call, { v }); };
    const Ref null { QDBusConnection(m_connectionName).baseService(), kNullPath };
    if (call.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        // Set is acknowledged without changing anything.
        if (call.member() == QLatin1String("Set")) {
            return call.createReply();
        }
        QVariant v;
        if (member == QLatin1String("Name")) {
            v = o.name;
        } else if (member == QLatin1String("Description") || member == QLatin1String("Locale")) {
            v = QString();
        } else if (member == QLatin1String("Parent")) {
            v = wire(o.parent.value_or(null));
        } else if (member == QLatin1String("ChildCount")) {
            v = static_cast<int>(o.children.size());
        } else if (member == QLatin1String("ToolkitName")) {
            v = QStringLiteral("Scripted");
        } else if (member == QLatin1String("Version") || member == QLatin1String("AtspiVersion")) {
            v = QStringLiteral("2.1");
        } else if (member == QLatin1String("Id") || member == QLatin1String("CaretOffset")) {
            v = 0;
        } else if (member == QLatin1String("NRows")) {
            v = o.rows;
        } else if (member == QLatin1String("NColumns")) {
            v = o.columns;
        } else if (member == QLatin1String("CurrentValue")) {
            v = 0.0;
        } else if (member == QLatin1String("NSelectedChildren")) {
            v = static_cast<int>(o.selectedChildren.size());
        } else if (member == QLatin1String("CharacterCount") && o.characterCount) {
            v = *o.characterCount;
        } else {
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), member);
        }
        return one(QVariant::fromValue(QDBusVariant(v)));
    }
    if (member == QLatin1String("GetRole")) {
        return one(QVariant::fromValue(static_cast<uint>(o.role)));
    }
    if (member == QLatin1String("GetInterfaces")) {
        return one(o.interfaces);
    }
    if (member == QLatin1String("GetChildren")) {
        return one(wireList(o.children));
    }
    if (member == QLatin1String("GetChildAtIndex")) {
        // A negative index becomes 0, and an index past the end answers the null reference, as
        // GetChildAtIndex(5) does on an object with two children.
        const auto i = static_cast<std::size_t>(std::max(0, arg(0)));
        return one(wire(i < o.children.size() ? o.children[i] : null));
    }
    if (member == QLatin1String("GetIndexInParent")) {
        return one(o.indexInParent);
    }
    // Applies only to cell-indexing tables with columns: with columns 3, index 7 gives row 2 and
    // column 1, and a negative index gives -1. Other objects fall through to the -1 branch further
    // down.
    if ((member == QLatin1String("GetRowAtIndex") || member == QLatin1String("GetColumnAtIndex")) && o.indexesCells
        && o.columns > 0) {
        const int i = arg(0);
        return one(i < 0 ? -1 : (member == QLatin1String("GetRowAtIndex") ? i / o.columns : i % o.columns));
    }
    if (member == QLatin1String("GetState")) {
        // Two 32-bit words of state bits, of which only the first is set.
        return one(QVariant::fromValue(QList<uint> { kOnScreenStates | (o.focused ? kFocusedState : 0U), 0 }));
    }
    if (member == QLatin1String("GetAttributes")) {
        return one(QVariant::fromValue(QMap<QString, QString> {}));
    }
    if (member == QLatin1String("GetApplication")) {
        return one(wire(ref(kRoot)));
    }
    if (member == QLatin1String("GetExtents")) {
        return one(QVariant::fromValue(WireRect { o.extents }));
    }
    // The first rectangle containing the point wins. Edges are half-open, so {10, 10, 20, 20}
    // covers x and y from 10 through 29; a point outside every rectangle answers atPoint.
    if (member == QLatin1String("GetAccessibleAtPoint")) {
        const int x = arg(0);
        const int y = arg(1);
        for (const auto& [r, inside] : o.atPoints) {
            if (x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3]) {
                return one(wire(inside));
            }
        }
        return one(wire(o.atPoint.value_or(null)));
    }
    if (member == QLatin1String("GetText")) {
        // For the text "hello", GetText(1, -1) gives "ello", because a negative end means the end
        // of the text. An end before the start is clamped to the start, so GetText(3, 1) gives an
        // empty string.
        const int from = std::clamp(arg(0), 0, static_cast<int>(o.text.size()));
        const int to = arg(1) < 0 ? static_cast<int>(o.text.size()) : std::clamp(arg(1), from, int(o.text.size()));
        return one(o.text.mid(from, to - from));
    }
    if (member == QLatin1String("GetNSelections")) {
        // One selection when start and end differ, and none for an empty range.
        return one(o.selection.first != o.selection.second ? 1 : 0);
    }
    if (member == QLatin1String("GetSelection")) {
        return withArguments(call, { o.selection.first, o.selection.second });
    }
    if (member == QLatin1String("GetOffsetAtPoint")) {
        return one(o.offsetAtPoint.value_or(-1));
    }
    if (member == QLatin1String("GetRowAtIndex") || member == QLatin1String("GetColumnAtIndex")) {
        return one(-1);
    }
    // With characterWidth 10 and extents {100, 50, 400, 300}, character 2 answers {120, 50, 10,
    // 300}; an index outside the text answers a fixed box.
    if (member == QLatin1String("GetCharacterExtents") && o.characterWidth > 0) {
        const int i = arg(0);
        if (i < 0 || i >= o.text.size()) {
            return withArguments(call, { -2, -1, 1, -1 });
        }
        return withArguments(
            call, { o.extents[0] + i * o.characterWidth, o.extents[1], o.characterWidth, o.extents[3] });
    }
    // Without a width, every character and every range answers the object's whole extents.
    if (member == QLatin1String("GetCharacterExtents") || member == QLatin1String("GetRangeExtents")) {
        return withArguments(call, { o.extents[0], o.extents[1], o.extents[2], o.extents[3] });
    }
    if (member == QLatin1String("GetAccessibleAt")) {
        // Cells are keyed by (row, column), in the order the call gives them.
        const auto cell = o.cells.find({ arg(0), arg(1) });
        return one(wire(cell != o.cells.end() ? cell->second : null));
    }
    if (member == QLatin1String("GetSelectedChild")) {
        const auto i = static_cast<std::size_t>(std::max(0, arg(0)));
        return one(wire(i < o.selectedChildren.size() ? o.selectedChildren[i] : null));
    }
    if (member == QLatin1String("GetColumnHeader")) {
        const auto i = static_cast<std::size_t>(std::max(0, arg(0)));
        return one(wire(i < o.columnHeaders.size() ? o.columnHeaders[i] : null));
    }
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

} // namespace sayloft::test
