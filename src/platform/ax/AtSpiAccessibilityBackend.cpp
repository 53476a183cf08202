#include "AtSpiAccessibilityBackend.h"

#include "AtSpiBus.h"
#include "AtSpiFocusTracker.h"
#include "AtSpiNodeTable.h"
#include "AtSpiRoles.h"
#include "AtSpiText.h"
#include "AtSpiWindowStack.h"
#include "NumberConversion.h"
#include "UTF16Text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>

namespace sayloft {

namespace {

using Shape = AtSpiRoles::Shape;

enum Interface : std::uint32_t {
    IComponent = 1U << 0,
    IText = 1U << 1,
    IHypertext = 1U << 2,
    ITable = 1U << 3,
    IDocument = 1U << 4,
    IValue = 1U << 5,
    IApplication = 1U << 6,
};

std::uint32_t interfaceBits(const QStringList& names)
{
    std::uint32_t bits = 0;
    for (const auto& name : names) {
        if (name == QLatin1String("org.a11y.atspi.Component")) {
            bits |= IComponent;
        } else if (name == QLatin1String("org.a11y.atspi.Text")) {
            bits |= IText;
        } else if (name == QLatin1String("org.a11y.atspi.Hypertext")) {
            bits |= IHypertext;
        } else if (name == QLatin1String("org.a11y.atspi.Table")) {
            bits |= ITable;
        } else if (name == QLatin1String("org.a11y.atspi.Document")) {
            bits |= IDocument;
        } else if (name == QLatin1String("org.a11y.atspi.Value")) {
            bits |= IValue;
        } else if (name == QLatin1String("org.a11y.atspi.Application")) {
            bits |= IApplication;
        }
    }
    return bits;
}

enum class Kind { Object, Run, Row, Column, MissingApp };

// What never changes about an object: its role and interfaces, and the names they map to.
struct Identity
{
    std::uint32_t role = 0;
    std::uint32_t interfaces = 0;
    AtSpiRoles::Mapping mapping;
    bool has(Interface i) const { return (interfaces & i) != 0; }
};

struct Node
{
    Kind kind = Kind::Object;
    AtSpiRef ref; // the object itself; for runs, rows and columns the object they belong to
    AXNodeId owner = 0; // runs, rows and columns: the node they belong to
    std::int64_t index = 0; // rows and columns: their number; a missing application: its process id
    std::int64_t start = 0; // runs: UTF-16 range in the owner's text
    std::int64_t end = 0;
    std::int64_t unitStart = 0; // runs: the same range in the application's unit
    std::int64_t unitEnd = 0;
    bool fromName = false; // runs: the owner's name rather than its text
    std::u16string text; // runs
    double timeout = 0;
    std::optional<Identity> identity;
};

struct App
{
    std::optional<std::int32_t> pid;
    std::optional<AtSpiOffsetUnit> unit;
    double timeout = 0;
};

constexpr std::uint32_t kScreen = 0; // screen coordinates
constexpr std::uint32_t kLineStart = 5; // text boundary: start of a line
constexpr int kMaxHitDepth = 64;
constexpr int kMaxWindowClimb = 64;
constexpr std::int64_t kMaxSyntheticRows = 2000;
constexpr int kMaxLines = 20000;
constexpr int kFocusSearchLimit = 4000;
constexpr std::int64_t kMaxWebSelection = 2000000;

QVariant uintArg(std::uint32_t v)
{
    return QVariant::fromValue<uint>(v);
}

std::u16string u16(const QString& text)
{
    return text.toStdU16String();
}

std::optional<ScreenRect> extentsRect(const std::array<int, 4>& e)
{
    // Toolkits report widgets that are not on screen at the smallest integer, or with a
    // negative size; neither is a place on screen.
    constexpr int kOffScreen = std::numeric_limits<int>::min();
    if (e[0] == kOffScreen || e[1] == kOffScreen || e[2] < 0 || e[3] < 0) {
        return std::nullopt;
    }
    return ScreenRect(e[0], e[1], e[2], e[3]);
}

// Where extents place an object: Failure when the answer held none, NoValue when it is off screen.
AXResult<ScreenRect> placeOf(const std::optional<std::array<int, 4>>& e)
{
    if (!e) {
        return AXError::Failure;
    }
    if (auto r = extentsRect(*e)) {
        return *r;
    }
    return AXError::NoValue;
}

// The extents of a text range: GetCharacterExtents and GetRangeExtents answer four separate
// integers rather than one struct.
std::optional<std::array<int, 4>> textExtents(const QDBusMessage& reply)
{
    const auto v = AtSpiMessage::ints(reply);
    if (v.size() != 4) {
        return std::nullopt;
    }
    return std::array<int, 4> { v[0], v[1], v[2], v[3] };
}

bool isCheckable(std::uint32_t role)
{
    return role == AtSpiRoles::CheckBox || role == 44 || role == 62 || role == 8 || role == 45;
}

bool isCellRole(std::uint32_t role)
{
    using namespace AtSpiRoles;
    return role == TableCell || role == ColumnHeader || role == RowHeader || role == TableColumnHeader
        || role == TableRowHeader;
}

// Whether a GetState answer sets `state`; nothing when the answer holds no states (an error).
std::optional<bool> stateIn(const QVariant& answer, AtSpiRoles::State state)
{
    const auto words = AtSpiMessage::uints(answer);
    if (words.size() < 2) {
        return std::nullopt;
    }
    return AtSpiRoles::hasState(words[0], words[1], state);
}

// The objects that a batch of answers name, one reference each; errors and null references left out.
std::vector<AtSpiRef> refsIn(const std::vector<QDBusMessage>& answers)
{
    std::vector<AtSpiRef> out;
    for (const auto& answer : answers) {
        if (const auto ref = AtSpiMessage::ref(AtSpiMessage::first(answer)); ref && !ref->isNull()) {
            out.push_back(*ref);
        }
    }
    return out;
}

// AXPosition, AXSize or AXFrame of an element shown at `frame`.
AXValue frameAttribute(std::string_view name, const ScreenRect& frame)
{
    if (name == "AXPosition") {
        return AXValue(ScreenPoint { frame.minX(), frame.minY() });
    }
    if (name == "AXSize") {
        return AXValue(AXSize { frame.width(), frame.height() });
    }
    return AXValue(frame);
}

AXValue elementList(AccessibilityBackend* backend, const std::vector<AXNodeId>& ids)
{
    AXValue::List list;
    list.reserve(ids.size());
    for (const auto id : ids) {
        list.emplace_back(AXElement(backend, id));
    }
    return AXValue(std::move(list));
}

// The facts one request may need from an object, each one D-Bus call.
enum class Fact {
    Name,
    Description,
    Parent,
    Children,
    States,
    Extents,
    Text,
    NSelections,
    Selection,
    Caret,
    Attributes,
    DocumentAttributes,
    CurrentValue,
    RowCount,
    ColumnCount,
};

QDBusMessage factMessage(const AtSpiRef& ref, Fact fact)
{
    using namespace AtSpiMessage;
    switch (fact) {
    case Fact::Name:
        return property(ref, "org.a11y.atspi.Accessible", "Name");
    case Fact::Description:
        return property(ref, "org.a11y.atspi.Accessible", "Description");
    case Fact::Parent:
        return property(ref, "org.a11y.atspi.Accessible", "Parent");
    case Fact::Children:
        return method(ref, "org.a11y.atspi.Accessible", "GetChildren");
    case Fact::States:
        return method(ref, "org.a11y.atspi.Accessible", "GetState");
    case Fact::Extents:
        return method(ref, "org.a11y.atspi.Component", "GetExtents", { uintArg(kScreen) });
    case Fact::Text:
        return method(ref, "org.a11y.atspi.Text", "GetText", { 0, -1 });
    case Fact::NSelections:
        return method(ref, "org.a11y.atspi.Text", "GetNSelections");
    case Fact::Selection:
        return method(ref, "org.a11y.atspi.Text", "GetSelection", { 0 });
    case Fact::Caret:
        return property(ref, "org.a11y.atspi.Text", "CaretOffset");
    case Fact::Attributes:
        return method(ref, "org.a11y.atspi.Accessible", "GetAttributes");
    case Fact::DocumentAttributes:
        return method(ref, "org.a11y.atspi.Document", "GetAttributes");
    case Fact::CurrentValue:
        return property(ref, "org.a11y.atspi.Value", "CurrentValue");
    case Fact::RowCount:
        return property(ref, "org.a11y.atspi.Table", "NRows");
    case Fact::ColumnCount:
        return property(ref, "org.a11y.atspi.Table", "NColumns");
    }
    return {};
}

// The message bus's question for the process behind a bus name, and the id in its answer.
QDBusMessage pidMessage(const QString& busName)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
               QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
               QStringLiteral("GetConnectionUnixProcessID"))
        << busName;
}

std::int32_t pidIn(const QDBusMessage& reply)
{
    return static_cast<std::int32_t>(AtSpiMessage::first(reply).toUInt());
}

} // namespace

struct AtSpiAccessibilityBackend::Impl
{
    explicit Impl(AtSpiAccessibilityBackend* owner)
        : self(owner)
    {
    }

    AtSpiAccessibilityBackend* self;
    AtSpiBus bus;
    AtSpiWindowStack windows;
    std::unique_ptr<AtSpiFocusTracker> focus;

    mutable std::mutex mutex;
    // Mutable: finding a node marks it as recently used.
    mutable AtSpiNodeTable<QString, Node> nodes;
    QHash<QString, App> apps;
    QHash<std::int32_t, QString> busOfPid;
    QSet<QString> gone; // applications that left the bus: their unique names never come back

    // ---- the node table ----------------------------------------------------------------

    static QString keyOf(const Node& n)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
            .arg(static_cast<int>(n.kind))
            .arg(n.ref.bus, n.ref.path)
            .arg(n.owner)
            .arg(n.index)
            .arg(n.start)
            .arg(n.end)
            .arg(n.fromName ? 1 : 0);
    }

    AXNodeId intern(Node n)
    {
        const QString key = keyOf(n);
        std::lock_guard lock(mutex);
        return nodes.intern(key, std::move(n), [](Node& existing, Node&& fresh) {
            if (fresh.kind == Kind::Run) {
                existing.text = std::move(fresh.text);
                existing.unitStart = fresh.unitStart;
                existing.unitEnd = fresh.unitEnd;
            }
        });
    }

    AXNodeId object(const AtSpiRef& ref)
    {
        Node n;
        n.ref = ref;
        return intern(std::move(n));
    }

    std::optional<Node> node(AXNodeId id) const
    {
        std::lock_guard lock(mutex);
        if (const auto* n = nodes.find(id)) {
            return *n;
        }
        return std::nullopt;
    }

    int timeoutMs(AXNodeId id) const
    {
        std::lock_guard lock(mutex);
        double seconds = 0;
        while (seconds <= 0) {
            const auto* found = nodes.find(id);
            if (!found) {
                break;
            }
            const auto& n = *found;
            seconds = n.timeout;
            if (seconds <= 0 && n.owner == 0) {
                seconds = apps.value(n.ref.bus).timeout;
            }
            id = n.owner;
        }
        if (seconds <= 0) {
            seconds = kDefaultMessagingTimeout;
        }
        return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 1.0, 3600000.0));
    }

    // Forgets what was learnt about an application that has gone away, its nodes included: their
    // ids now find nothing, so requests with them fail, and are never given again.
    void forgetApp(const QString& busName)
    {
        std::lock_guard lock(mutex);
        gone.insert(busName);
        apps.remove(busName);
        nodes.releaseIf([&busName](const Node& n) { return n.ref.bus == busName; });
        for (auto it = busOfPid.begin(); it != busOfPid.end();) {
            it = it.value() == busName ? busOfPid.erase(it) : std::next(it);
        }
    }

    AXError failure(const QDBusMessage& reply, const QString& busName)
    {
        if (AtSpiBus::isGone(reply)) {
            forgetApp(busName);
        }
        return AtSpiBus::error(reply);
    }

    // ---- applications --------------------------------------------------------------------

    std::optional<AtSpiOffsetUnit> knownUnit(const QString& busName) const
    {
        std::lock_guard lock(mutex);
        return apps.value(busName).unit;
    }

    AtSpiOffsetUnit unit(const QString& busName, int timeout)
    {
        if (const auto known = knownUnit(busName)) {
            return *known;
        }
        const auto reply = bus.call(
            AtSpiMessage::property({ busName, kAtSpiRootPath }, "org.a11y.atspi.Application", "ToolkitName"), timeout);
        return rememberUnit(busName, reply);
    }

    AtSpiOffsetUnit rememberUnit(const QString& busName, const QDBusMessage& toolkitReply)
    {
        // Qt's bridge counts offsets in UTF-16 units; the protocol and the other toolkits count characters.
        const QString toolkit = AtSpiMessage::first(toolkitReply).toString();
        const auto unit = toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0 ? AtSpiOffsetUnit::Utf16
                                                                                         : AtSpiOffsetUnit::CodePoint;
        if (toolkitReply.type() == QDBusMessage::ReplyMessage) {
            std::lock_guard lock(mutex);
            apps[busName].unit = unit;
        }
        return unit;
    }

    AXResult<std::int32_t> pidOfBus(const QString& busName, int timeout)
    {
        {
            std::lock_guard lock(mutex);
            if (const auto known = apps.value(busName).pid) {
                return *known;
            }
        }
        const auto reply = bus.call(pidMessage(busName), timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return failure(reply, busName);
        }
        const auto pid = pidIn(reply);
        std::lock_guard lock(mutex);
        apps[busName].pid = pid;
        busOfPid.insert(pid, busName);
        return pid;
    }

    // The bus name of the application of a process: the registry's list of applications, each
    // asked for its process id.
    std::optional<QString> findApp(std::int32_t pid)
    {
        {
            std::lock_guard lock(mutex);
            if (const auto it = busOfPid.constFind(pid); it != busOfPid.constEnd()) {
                return it.value();
            }
        }
        constexpr int kRegistryTimeoutMs = 2000;
        const auto listed = bus.call(
            AtSpiMessage::method({ kAtSpiRegistry, kAtSpiRootPath }, "org.a11y.atspi.Accessible", "GetChildren"),
            kRegistryTimeoutMs);
        std::vector<QDBusMessage> asks;
        std::vector<QString> names;
        for (const auto& app : AtSpiMessage::refs(AtSpiMessage::first(listed))) {
            std::lock_guard lock(mutex);
            if (!apps.value(app.bus).pid) {
                names.push_back(app.bus);
                asks.push_back(pidMessage(app.bus));
            }
        }
        const auto answers = bus.callAll(asks, kRegistryTimeoutMs);
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].type() == QDBusMessage::ReplyMessage) {
                const auto found = pidIn(answers[i]);
                apps[names[i]].pid = found;
                if (!busOfPid.contains(found)) {
                    busOfPid.insert(found, names[i]);
                }
            }
        }
        if (const auto it = busOfPid.constFind(pid); it != busOfPid.constEnd()) {
            return it.value();
        }
        return std::nullopt;
    }

    bool isGone(const QString& busName)
    {
        if (focus && focus->hasLeft(busName)) {
            return true;
        }
        std::lock_guard lock(mutex);
        return gone.contains(busName);
    }

    // The node of a request, with a missing application resolved now; nothing when its
    // application has left the bus.
    std::optional<Node> resolved(AXNodeId& id)
    {
        auto n = node(id);
        if (n && n->kind != Kind::MissingApp && isGone(n->ref.bus)) {
            return std::nullopt;
        }
        if (n && n->kind == Kind::MissingApp) {
            const auto found = findApp(static_cast<std::int32_t>(n->index));
            if (!found) {
                return std::nullopt;
            }
            const double timeout = n->timeout;
            id = object({ *found, kAtSpiRootPath });
            if (timeout > 0) {
                self->setMessagingTimeout(id, timeout);
            }
            n = node(id);
        }
        return n;
    }

    // ---- identities ------------------------------------------------------------------------

    // Reads role and interfaces (and the states or attributes the role's mapping needs) of the
    // objects that lack them: one round trip, two when a role needs more.
    void ensureIdentities(const std::vector<AXNodeId>& wanted, int timeout)
    {
        std::vector<std::pair<AXNodeId, AtSpiRef>> missing;
        std::set<QString> unknownUnits;
        {
            std::lock_guard lock(mutex);
            for (const auto id : wanted) {
                const auto* found = nodes.find(id);
                if (!found) {
                    continue;
                }
                const auto& n = *found;
                if (n.kind == Kind::Object && !n.identity) {
                    missing.emplace_back(id, n.ref);
                    if (!apps.value(n.ref.bus).unit) {
                        unknownUnits.insert(n.ref.bus);
                    }
                }
            }
        }
        if (missing.empty()) {
            return;
        }
        std::vector<QDBusMessage> asks;
        for (const auto& [id, ref] : missing) {
            asks.push_back(AtSpiMessage::method(ref, "org.a11y.atspi.Accessible", "GetRole"));
            asks.push_back(AtSpiMessage::method(ref, "org.a11y.atspi.Accessible", "GetInterfaces"));
        }
        for (const auto& busName : unknownUnits) {
            asks.push_back(
                AtSpiMessage::property({ busName, kAtSpiRootPath }, "org.a11y.atspi.Application", "ToolkitName"));
        }
        const auto answers = bus.callAll(asks, timeout);
        std::size_t u = missing.size() * 2;
        for (const auto& busName : unknownUnits) {
            rememberUnit(busName, answers[u++]);
        }

        struct Pending
        {
            AXNodeId id;
            AtSpiRef ref;
            Identity identity;
            bool states = false;
            bool attributes = false;
        };
        std::vector<Pending> found;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            const auto& role = answers[2 * i];
            if (role.type() != QDBusMessage::ReplyMessage) {
                if (AtSpiBus::isGone(role)) {
                    forgetApp(missing[i].second.bus);
                }
                continue;
            }
            Pending p { missing[i].first, missing[i].second, {}, false, false };
            p.identity.role = AtSpiMessage::first(role).toUInt();
            p.identity.interfaces = interfaceBits(AtSpiMessage::first(answers[2 * i + 1]).toStringList());
            p.states = AtSpiRoles::needsStates(p.identity.role);
            p.attributes = AtSpiRoles::needsAttributes(p.identity.role);
            found.push_back(p);
        }
        std::vector<QDBusMessage> more;
        for (const auto& p : found) {
            if (p.states) {
                more.push_back(factMessage(p.ref, Fact::States));
            }
            if (p.attributes) {
                more.push_back(factMessage(p.ref, Fact::Attributes));
            }
        }
        const auto extra = bus.callAll(more, timeout);
        std::size_t e = 0;
        std::lock_guard lock(mutex);
        for (auto& p : found) {
            bool multiLine = false;
            std::u16string xmlRoles;
            if (p.states) {
                multiLine = stateIn(AtSpiMessage::first(extra[e++]), AtSpiRoles::MultiLine).value_or(false);
            }
            if (p.attributes) {
                const auto attributes = AtSpiMessage::stringMap(AtSpiMessage::first(extra[e++]));
                if (const auto it = attributes.find(QStringLiteral("xml-roles")); it != attributes.end()) {
                    xmlRoles = u16(it->second);
                }
            }
            p.identity.mapping = AtSpiRoles::map(p.identity.role, multiLine, xmlRoles);
            if (auto* n = nodes.find(p.id)) {
                n->identity = p.identity;
            }
        }
    }

    AXResult<Identity> identity(AXNodeId id)
    {
        const int timeout = timeoutMs(id);
        ensureIdentities({ id }, timeout);
        const auto n = node(id);
        if (!n) {
            return AXError::InvalidElement;
        }
        if (n->identity) {
            return *n->identity;
        }
        // Ask once more to learn why it failed.
        const auto reply = bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Accessible", "GetRole"), timeout);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            ensureIdentities({ id }, timeout);
            if (const auto again = node(id); again && again->identity) {
                return *again->identity;
            }
            return AXError::Failure;
        }
        return failure(reply, n->ref.bus);
    }

    std::vector<AXNodeId> objects(const std::vector<AtSpiRef>& refs)
    {
        std::vector<AXNodeId> out;
        out.reserve(refs.size());
        for (const auto& ref : refs) {
            if (!ref.isNull()) {
                out.push_back(object(ref));
            }
        }
        return out;
    }
};

namespace {

// One request about one node: collects the facts its attributes need, fetches them together in
// one round trip, and computes the values. Facts that were not announced are fetched when used.
class Request
{
public:
    using Impl = AtSpiAccessibilityBackend::Impl;

    Request(Impl& impl, AXNodeId id, Node node, Identity identity)
        : m_impl(impl)
        , m_id(id)
        , m_node(std::move(node))
        , m_identity(identity)
        , m_timeout(impl.timeoutMs(id))
    {
    }

    const Identity& identity() const { return m_identity; }
    Shape shape() const { return m_identity.mapping.shape; }
    bool isSecure() const { return m_identity.mapping.subrole == u"AXSecureTextField"; }
    int timeout() const { return m_timeout; }
    const AtSpiRef& ref() const { return m_node.ref; }

    void need(Fact fact)
    {
        if (!m_facts.contains(fact)) {
            m_wanted.insert(fact);
        }
    }

    void fetch()
    {
        std::vector<Fact> order(m_wanted.begin(), m_wanted.end());
        m_wanted.clear();
        std::vector<QDBusMessage> asks;
        for (const auto fact : order) {
            asks.push_back(factMessage(m_node.ref, fact));
        }
        const auto answers = m_impl.bus.callAll(asks, m_timeout);
        for (std::size_t i = 0; i < order.size(); ++i) {
            m_facts[order[i]] = answers[i];
        }
    }

    const QDBusMessage& fact(Fact fact)
    {
        if (!m_facts.contains(fact)) {
            need(fact);
            fetch();
        }
        return m_facts[fact];
    }

    // The fact's value, or its error.
    AXResult<QVariant> value(Fact f)
    {
        const auto& reply = fact(f);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m_impl.failure(reply, m_node.ref.bus);
        }
        return AtSpiMessage::first(reply);
    }

    AtSpiOffsetUnit unit() { return m_impl.unit(m_node.ref.bus, m_timeout); }

    AXResult<std::u16string> text()
    {
        auto v = value(Fact::Text);
        if (!v.ok()) {
            return v.error();
        }
        return u16(v.value().toString());
    }

    AXResult<std::vector<AtSpiRef>> children()
    {
        auto v = value(Fact::Children);
        if (!v.ok()) {
            return v.error();
        }
        return AtSpiMessage::refs(v.value());
    }

    AXResult<std::uint64_t> states()
    {
        auto v = value(Fact::States);
        if (!v.ok()) {
            return v.error();
        }
        const auto words = AtSpiMessage::uints(v.value());
        if (words.size() < 2) {
            return AXError::Failure;
        }
        return static_cast<std::uint64_t>(words[0]) | (static_cast<std::uint64_t>(words[1]) << 32);
    }

    AXResult<ScreenRect> extents()
    {
        if (!m_identity.has(IComponent)) {
            return AXError::AttributeUnsupported;
        }
        auto v = value(Fact::Extents);
        if (!v.ok()) {
            return v.error();
        }
        return placeOf(AtSpiMessage::rect(v.value()));
    }

    std::map<QString, QString> objectAttributes()
    {
        auto v = value(Fact::Attributes);
        return v.ok() ? AtSpiMessage::stringMap(v.value()) : std::map<QString, QString> {};
    }

private:
    Impl& m_impl;
    AXNodeId m_id;
    Node m_node;
    Identity m_identity;
    int m_timeout;
    std::set<Fact> m_wanted;
    std::map<Fact, QDBusMessage> m_facts;
};

bool isStateFlag(std::uint64_t states, AtSpiRoles::State s)
{
    return ((states >> static_cast<std::uint32_t>(s)) & 1U) != 0;
}

} // namespace

// The work of the back end, kept out of the header.
class AtSpiWork
{
public:
    using Impl = AtSpiAccessibilityBackend::Impl;

    explicit AtSpiWork(Impl& impl)
        : m(impl)
    {
    }

    // ---- attributes of objects -------------------------------------------------------------

    void plan(Request& r, std::string_view name)
    {
        const auto& id = r.identity();
        const auto shape = r.shape();
        if (name == "AXTitle") {
            r.need(Fact::Name);
        } else if (name == "AXDescription") {
            r.need(Fact::Description);
        } else if (name == "AXValue") {
            if (shape == Shape::StaticText) {
                r.need(id.has(IText) ? Fact::Text : Fact::Name);
            } else if (shape == Shape::TextField && !r.isSecure()) {
                r.need(Fact::Text);
            } else if (isCheckable(id.role)) {
                r.need(Fact::States);
            } else if (id.has(IValue)) {
                r.need(Fact::CurrentValue);
            }
        } else if ((name == "AXChildren" && shape != Shape::StaticText) || name == "AXWindows") {
            r.need(Fact::Children);
            if ((shape == Shape::TextContainer || shape == Shape::NamedItem) && id.has(IText)) {
                r.need(Fact::Text);
            } else if (shape == Shape::NamedItem) {
                r.need(Fact::Name);
            }
        } else if (name == "AXParent") {
            r.need(Fact::Parent);
        } else if ((name == "AXPosition" || name == "AXSize" || name == "AXFrame") && id.has(IComponent)) {
            r.need(Fact::Extents);
        } else if (name == "AXNumberOfCharacters" && id.has(IText) && !r.isSecure()) {
            r.need(Fact::Text);
        } else if ((name == "AXSelectedText" || name == "AXSelectedTextRange") && id.has(IText) && !r.isSecure()) {
            r.need(Fact::Text);
            r.need(Fact::NSelections);
            r.need(Fact::Selection);
            r.need(Fact::Caret);
        } else if (name == "AXFocused" || name == "AXEnabled") {
            r.need(Fact::States);
        } else if ((name == "AXURL" || name == "AXDocument") && id.has(IDocument)) {
            r.need(Fact::DocumentAttributes);
        } else if (name == "AXDOMIdentifier" || name == "AXDOMClassList") {
            r.need(Fact::Attributes);
        } else if ((name == "AXRowCount" || name == "AXColumnCount" || name == "AXRows" || name == "AXColumns"
                       || name == "AXColumnHeaderUIElements")
            && id.has(ITable)) {
            r.need(Fact::RowCount);
            r.need(Fact::ColumnCount);
        } else if (name == "AXVisibleCharacterRange" && id.has(IText)) {
            r.need(Fact::Extents);
            r.need(Fact::Text);
        }
    }

    AXResult<AXValue> read(Request& r, AXNodeId id, std::string_view name)
    {
        const auto& ident = r.identity();
        const auto shape = r.shape();
        if (name == "AXRole") {
            return AXValue(std::u16string(ident.mapping.role));
        }
        if (name == "AXSubrole") {
            if (ident.mapping.subrole.empty()) {
                return AXError::NoValue;
            }
            return AXValue(std::u16string(ident.mapping.subrole));
        }
        if (name == "AXTitle" || name == "AXDescription") {
            auto v = r.value(name == "AXTitle" ? Fact::Name : Fact::Description);
            if (!v.ok()) {
                return v.error();
            }
            if (v.value().toString().isEmpty()) {
                return AXError::NoValue;
            }
            return AXValue(u16(v.value().toString()));
        }
        if (name == "AXValue") {
            return value(r);
        }
        if (name == "AXChildren") {
            return children(r, id);
        }
        if (name == "AXParent") {
            return parent(r, id);
        }
        if (name == "AXPosition" || name == "AXSize" || name == "AXFrame") {
            auto e = r.extents();
            if (!e.ok()) {
                return e.error();
            }
            return frameAttribute(name, e.value());
        }
        if (name == "AXFocused" || name == "AXEnabled") {
            auto s = r.states();
            if (!s.ok()) {
                return s.error();
            }
            return AXValue(isStateFlag(s.value(), name == "AXFocused" ? AtSpiRoles::Focused : AtSpiRoles::Enabled));
        }
        if (name == "AXNumberOfCharacters" || name == "AXSelectedText" || name == "AXSelectedTextRange"
            || name == "AXVisibleCharacterRange") {
            if (!ident.has(IText)) {
                return AXError::AttributeUnsupported;
            }
            if (r.isSecure()) {
                return AXError::NoValue;
            }
            if (name == "AXNumberOfCharacters") {
                auto t = r.text();
                if (!t.ok()) {
                    return t.error();
                }
                return AXValue(static_cast<double>(t.value().size()));
            }
            if (name == "AXVisibleCharacterRange") {
                return visibleRange(r);
            }
            if (ident.mapping.role == u"AXWebArea" && name == "AXSelectedText") {
                return webSelection(r, id);
            }
            return selection(r, name == "AXSelectedText");
        }
        if (name == "AXWindow" || name == "AXTopLevelUIElement") {
            return window(id);
        }
        if (name == "AXWindows") {
            if (shape != Shape::Application) {
                return AXError::AttributeUnsupported;
            }
            return windowsOf(r);
        }
        if (name == "AXFocusedUIElement") {
            if (shape != Shape::Application) {
                return AXError::AttributeUnsupported;
            }
            return focusedElement(r.ref(), r.timeout());
        }
        if (name == "AXURL" || name == "AXDocument") {
            if (!ident.has(IDocument)) {
                return AXError::AttributeUnsupported;
            }
            auto v = r.value(Fact::DocumentAttributes);
            if (!v.ok()) {
                return v.error();
            }
            const auto attributes = AtSpiMessage::stringMap(v.value());
            for (const char* key : { "DocURL", "URI", "URL", "url" }) {
                const auto it = attributes.find(QString::fromLatin1(key));
                if (it != attributes.end() && !it->second.isEmpty()) {
                    if (name == "AXURL") {
                        return AXValue(AXUrl { it->second.toStdString() });
                    }
                    return AXValue(u16(it->second));
                }
            }
            return AXError::NoValue;
        }
        if (name == "AXDOMIdentifier" || name == "AXDOMClassList") {
            const auto attributes = r.objectAttributes();
            const auto it = attributes.find(name == "AXDOMIdentifier" ? QStringLiteral("id") : QStringLiteral("class"));
            if (it == attributes.end()) {
                return AXError::NoValue;
            }
            if (name == "AXDOMIdentifier") {
                return AXValue(u16(it->second));
            }
            AXValue::List classes;
            for (const auto& word : it->second.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                classes.push_back(AXValue(u16(word)));
            }
            return AXValue(std::move(classes));
        }
        if (name == "AXRowCount" || name == "AXColumnCount" || name == "AXRows" || name == "AXColumns"
            || name == "AXColumnHeaderUIElements") {
            if (!ident.has(ITable)) {
                return AXError::AttributeUnsupported;
            }
            return table(r, id, name);
        }
        if (name == "AXStartTextMarker" || name == "AXEndTextMarker" || name == "AXSelectedTextMarkerRange"
            || name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") {
            return AXError::NotImplemented;
        }
        return AXError::AttributeUnsupported;
    }

    AXResult<AXValue> value(Request& r)
    {
        const auto& ident = r.identity();
        const auto shape = r.shape();
        if (shape == Shape::StaticText) {
            auto v = r.value(ident.has(IText) ? Fact::Text : Fact::Name);
            if (!v.ok()) {
                return v.error();
            }
            std::u16string text = u16(v.value().toString());
            std::erase(text, AtSpiText::kEmbeddedObject);
            return AXValue(std::move(text));
        }
        if (shape == Shape::TextField) {
            if (r.isSecure()) {
                // A password never leaves the application through us, whatever it answers.
                return AXError::NoValue;
            }
            auto t = r.text();
            if (!t.ok()) {
                return t.error();
            }
            return AXValue(std::move(t).value());
        }
        if (isCheckable(ident.role)) {
            auto s = r.states();
            if (!s.ok()) {
                return s.error();
            }
            return AXValue(isStateFlag(s.value(), AtSpiRoles::Checked) ? 1 : 0);
        }
        if (ident.has(IValue)) {
            auto v = r.value(Fact::CurrentValue);
            if (!v.ok()) {
                return v.error();
            }
            return AXValue(v.value().toDouble());
        }
        if (ident.role == 11) { // combo box: the chosen item is its name
            auto v = r.value(Fact::Name);
            if (!v.ok()) {
                return v.error();
            }
            return AXValue(u16(v.value().toString()));
        }
        return AXError::AttributeUnsupported;
    }

    // The children as the extraction walks them: inline text runs between embedded objects, a
    // cell's name as a static text, a table's rows; the others as the application lists them.
    AXResult<AXValue> children(Request& r, AXNodeId id)
    {
        if (r.shape() == Shape::StaticText) {
            // A static text is a leaf: its text is its value, with any inline objects left out.
            return AXValue(AXValue::List {});
        }
        auto listed = r.children();
        if (!listed.ok()) {
            return listed.error();
        }
        const auto kids = m.objects(listed.value());
        const auto& ident = r.identity();
        const auto shape = r.shape();
        std::vector<AXNodeId> out;
        if (shape == Shape::Table && ident.has(ITable)) {
            m.ensureIdentities(kids, r.timeout());
            bool realRows = false;
            for (const auto kid : kids) {
                const auto n = m.node(kid);
                realRows = realRows || (n && n->identity && n->identity->role == AtSpiRoles::TableRow);
            }
            if (!realRows) {
                return rowsOf(r, id, false);
            }
            out = kids;
        } else if ((shape == Shape::TextContainer || shape == Shape::NamedItem) && ident.has(IText)) {
            auto t = r.text();
            if (!t.ok()) {
                out = kids;
            } else {
                out = interleave(r, id, t.value(), kids);
            }
        } else if (shape == Shape::NamedItem && kids.empty()) {
            auto v = r.value(Fact::Name);
            const std::u16string name = v.ok() ? u16(v.value().toString()) : std::u16string();
            if (!name.empty()) {
                Node run;
                run.kind = Kind::Run;
                run.ref = r.ref();
                run.owner = id;
                run.fromName = true;
                run.end = static_cast<std::int64_t>(name.size());
                run.text = name;
                out.push_back(m.intern(std::move(run)));
            }
        } else {
            out = kids;
        }
        // The walk reads the children's roles next: learn them in one round trip for all.
        m.ensureIdentities(out, r.timeout());
        return elementList(m.self, out);
    }

    std::vector<AXNodeId> interleave(
        Request& r, AXNodeId id, const std::u16string& text, const std::vector<AXNodeId>& kids)
    {
        const auto pieces = AtSpiText::pieces(text);
        const bool aligned = AtSpiText::embedCount(text) == static_cast<int>(kids.size());
        const auto unit = r.unit();
        // Application offsets counted on from the previous piece, not from the start each time:
        // pieces begin and end next to an embedded object, never inside a surrogate pair.
        std::int64_t counted = 0;
        std::int64_t unitsCounted = 0;
        const auto unitOffset = [&](std::int64_t index) {
            unitsCounted += AtSpiText::length(std::u16string_view(text).substr(static_cast<std::size_t>(counted),
                                                  static_cast<std::size_t>(index - counted)),
                unit);
            counted = index;
            return unitsCounted;
        };
        std::vector<AXNodeId> out;
        for (const auto& piece : pieces) {
            if (piece.isEmbed) {
                if (aligned) {
                    out.push_back(kids[static_cast<std::size_t>(piece.embedIndex)]);
                }
                continue;
            }
            Node run;
            run.kind = Kind::Run;
            run.ref = r.ref();
            run.owner = id;
            run.start = piece.start;
            run.end = piece.end;
            run.unitStart = unitOffset(piece.start);
            run.unitEnd = unitOffset(piece.end);
            run.text
                = text.substr(static_cast<std::size_t>(piece.start), static_cast<std::size_t>(piece.end - piece.start));
            out.push_back(m.intern(std::move(run)));
        }
        if (!aligned) {
            // The embedded objects cannot be placed in the text: list them after it.
            out.insert(out.end(), kids.begin(), kids.end());
        }
        return out;
    }

    AXResult<AXValue> parent(Request& r, AXNodeId id)
    {
        if (r.shape() == Shape::Application) {
            return AXError::NoValue;
        }
        auto v = r.value(Fact::Parent);
        if (!v.ok()) {
            return v.error();
        }
        const auto ref = AtSpiMessage::ref(v.value());
        if (!ref || ref->isNull()) {
            return AXError::NoValue;
        }
        const AXNodeId parentId = m.object(*ref);
        if (isCellRole(r.identity().role)) {
            // A table that lists only cells: the cell's row stands between them.
            m.ensureIdentities({ parentId }, r.timeout());
            const auto p = m.node(parentId);
            if (p && p->identity && p->identity->mapping.shape == Shape::Table && p->identity->has(ITable)) {
                if (const auto row = rowOfCell(r, *ref, parentId)) {
                    return AXValue(AXElement(m.self, *row));
                }
            }
        }
        (void)id;
        return AXValue(AXElement(m.self, parentId));
    }

    std::optional<AXNodeId> rowOfCell(Request& r, const AtSpiRef& table, AXNodeId tableId)
    {
        const auto index
            = m.bus.call(AtSpiMessage::method(r.ref(), "org.a11y.atspi.Accessible", "GetIndexInParent"), r.timeout());
        if (index.type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        const int i = AtSpiMessage::first(index).toInt();
        const auto where
            = m.bus.callAll({ AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetRowAtIndex", { i }),
                                AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetColumnAtIndex", { i }) },
                r.timeout());
        const int row = AtSpiMessage::first(where[0]).toInt();
        const int column = AtSpiMessage::first(where[1]).toInt();
        if (where[0].type() != QDBusMessage::ReplyMessage || row < 0 || column < 0) {
            return std::nullopt;
        }
        // Check the answer: some toolkits count their headers among the indexes.
        const auto cell = m.bus.call(
            AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }), r.timeout());
        const auto found = AtSpiMessage::ref(AtSpiMessage::first(cell));
        if (!found || !(*found == r.ref())) {
            return std::nullopt;
        }
        Node n;
        n.kind = Kind::Row;
        n.ref = table;
        n.owner = tableId;
        n.index = row;
        return m.intern(std::move(n));
    }

    AXResult<AXValue> rowsOf(Request& r, AXNodeId tableId, bool columns)
    {
        auto count = r.value(columns ? Fact::ColumnCount : Fact::RowCount);
        if (!count.ok()) {
            return count.error();
        }
        const std::int64_t n = std::min<std::int64_t>(std::max(0, count.value().toInt()), kMaxSyntheticRows);
        std::vector<AXNodeId> out;
        for (std::int64_t i = 0; i < n; ++i) {
            Node line;
            line.kind = columns ? Kind::Column : Kind::Row;
            line.ref = r.ref();
            line.owner = tableId;
            line.index = i;
            out.push_back(m.intern(std::move(line)));
        }
        return elementList(m.self, out);
    }

    AXResult<AXValue> table(Request& r, AXNodeId id, std::string_view name)
    {
        if (name == "AXRowCount" || name == "AXColumnCount") {
            auto v = r.value(name == "AXRowCount" ? Fact::RowCount : Fact::ColumnCount);
            if (!v.ok()) {
                return v.error();
            }
            return AXValue(static_cast<double>(v.value().toInt()));
        }
        if (name == "AXRows") {
            auto rows = childrenWhere(r, [](const Identity& kid) { return kid.role == AtSpiRoles::TableRow; });
            if (!rows.ok()) {
                return rows.error();
            }
            if (!rows.value().empty()) {
                return elementList(m.self, rows.value());
            }
            return rowsOf(r, id, false);
        }
        if (name == "AXColumns") {
            return rowsOf(r, id, true);
        }
        // Column headers.
        auto columns = r.value(Fact::ColumnCount);
        if (!columns.ok()) {
            return columns.error();
        }
        std::vector<QDBusMessage> asks;
        for (int c = 0; c < std::min<int>(columns.value().toInt(), static_cast<int>(kMaxSyntheticRows)); ++c) {
            asks.push_back(AtSpiMessage::method(r.ref(), "org.a11y.atspi.Table", "GetColumnHeader", { c }));
        }
        const auto headers = refsIn(m.bus.callAll(asks, r.timeout()));
        if (headers.empty()) {
            return AXError::NoValue;
        }
        const auto out = m.objects(headers);
        m.ensureIdentities(out, r.timeout());
        return elementList(m.self, out);
    }

    AXResult<AXValue> selection(Request& r, bool wantText)
    {
        auto text = r.text();
        if (!text.ok()) {
            return text.error();
        }
        const auto unit = r.unit();
        const auto& t = text.value();
        auto count = r.value(Fact::NSelections);
        const auto bounds = AtSpiMessage::ints(r.fact(Fact::Selection));
        if (count.ok() && count.value().toInt() > 0 && bounds.size() == 2) {
            const auto a = AtSpiText::toUtf16(t, std::min(bounds[0], bounds[1]), unit);
            const auto b = AtSpiText::toUtf16(t, std::max(bounds[0], bounds[1]), unit);
            if (wantText) {
                return AXValue(t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
            }
            return AXValue(Utf16Range { a, b - a });
        }
        if (wantText) {
            return AXValue(std::u16string());
        }
        auto caret = r.value(Fact::Caret);
        if (!caret.ok()) {
            return caret.error();
        }
        const int at = caret.value().toInt();
        if (at < 0) {
            return AXError::NoValue;
        }
        return AXValue(Utf16Range { AtSpiText::toUtf16(t, at, unit), 0 });
    }

    // The selected text of a web document: the selection of each hypertext object with the
    // embedded objects inside it replaced by their own selected or whole text.
    AXResult<AXValue> webSelection(Request& r, AXNodeId id)
    {
        std::int64_t budget = kMaxWebSelection;
        int calls = 4000;
        auto text = selectedHypertext(r.ref(), r.timeout(), 0, budget, calls, true);
        (void)id;
        if (!text) {
            return selection(r, true);
        }
        return AXValue(std::move(*text));
    }

    std::optional<std::u16string> selectedHypertext(
        const AtSpiRef& ref, int timeout, int depth, std::int64_t& budget, int& calls, bool selectedOnly)
    {
        if (depth > 32 || calls <= 0 || budget <= 0) {
            return std::nullopt;
        }
        calls -= 4;
        const auto answers = m.bus.callAll({ factMessage(ref, Fact::Text), factMessage(ref, Fact::NSelections),
                                               factMessage(ref, Fact::Selection), factMessage(ref, Fact::Children) },
            timeout);
        if (answers[0].type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        const auto text = u16(AtSpiMessage::first(answers[0]).toString());
        const auto unit = m.unit(ref.bus, timeout);
        std::int64_t from = 0;
        std::int64_t to = static_cast<std::int64_t>(text.size());
        if (selectedOnly) {
            const auto bounds = AtSpiMessage::ints(answers[2]);
            if (AtSpiMessage::first(answers[1]).toInt() <= 0 || bounds.size() != 2) {
                return std::nullopt;
            }
            from = AtSpiText::toUtf16(text, std::min(bounds[0], bounds[1]), unit);
            to = AtSpiText::toUtf16(text, std::max(bounds[0], bounds[1]), unit);
        }
        const auto kids = AtSpiMessage::refs(AtSpiMessage::first(answers[3]));
        const bool aligned = AtSpiText::embedCount(text) == static_cast<int>(kids.size());
        std::u16string out;
        int embed = static_cast<int>(std::count(text.begin(), text.begin() + from, AtSpiText::kEmbeddedObject));
        for (std::int64_t i = from; i < to && budget > 0; ++i) {
            const char16_t c = text[static_cast<std::size_t>(i)];
            if (c != AtSpiText::kEmbeddedObject) {
                out.push_back(c);
                --budget;
                continue;
            }
            if (aligned) {
                const auto& kid = kids[static_cast<std::size_t>(embed)];
                // The objects at the ends of the selection hold part of it; those inside, all of it.
                auto part = selectedHypertext(kid, timeout, depth + 1, budget, calls, true);
                if (!part && (i > from || !selectedOnly) && (i + 1 < to || !selectedOnly)) {
                    part = selectedHypertext(kid, timeout, depth + 1, budget, calls, false);
                }
                if (part) {
                    out += *part;
                }
            }
            ++embed;
        }
        return out;
    }

    AXResult<AXValue> visibleRange(Request& r)
    {
        auto e = r.extents();
        auto t = r.text();
        if (!e.ok()) {
            return e.error();
        }
        if (!t.ok()) {
            return t.error();
        }
        const auto& f = e.value();
        const auto answers
            = m.bus.callAll({ AtSpiMessage::method(r.ref(), "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                  { saturatedInt(f.minX() + 1), saturatedInt(f.minY() + 1), uintArg(kScreen) }),
                                AtSpiMessage::method(r.ref(), "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                    { saturatedInt(f.maxX() - 2), saturatedInt(f.maxY() - 2), uintArg(kScreen) }) },
                r.timeout());
        const auto unit = r.unit();
        const auto& text = t.value();
        const int first = AtSpiMessage::first(answers[0]).toInt();
        const int last = AtSpiMessage::first(answers[1]).toInt();
        const auto a = AtSpiText::toUtf16(text, std::max(0, first), unit);
        auto b = last < 0 ? static_cast<std::int64_t>(text.size()) : AtSpiText::toUtf16(text, last, unit);
        if (b < static_cast<std::int64_t>(text.size())) {
            b += UTF16Text::codePointLength(text, b);
        }
        return AXValue(Utf16Range { a, std::max<std::int64_t>(0, b - a) });
    }

    static int saturatedInt(double v)
    {
        return static_cast<int>(std::clamp<std::int64_t>(
            saturatingInt(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    // ---- windows and focus -------------------------------------------------------------------

    AXResult<AXValue> window(AXNodeId id)
    {
        AXNodeId current = id;
        for (int step = 0; step < kMaxWindowClimb; ++step) {
            const auto n = m.node(current);
            if (!n) {
                return AXError::InvalidElement;
            }
            if (n->kind != Kind::Object) {
                current = n->owner;
                continue;
            }
            auto ident = m.identity(current);
            if (!ident.ok()) {
                return ident.error();
            }
            if (ident.value().mapping.shape == Shape::Window) {
                return AXValue(AXElement(m.self, current));
            }
            if (ident.value().mapping.shape == Shape::Application) {
                return AXError::NoValue;
            }
            const auto reply = m.bus.call(factMessage(n->ref, Fact::Parent), m.timeoutMs(current));
            const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
            if (!ref || ref->isNull()) {
                return reply.type() == QDBusMessage::ReplyMessage ? AXResult<AXValue>(AXError::NoValue)
                                                                  : AXResult<AXValue>(m.failure(reply, n->ref.bus));
            }
            current = m.object(*ref);
        }
        return AXError::NoValue;
    }

    AXResult<AXValue> windowsOf(Request& r)
    {
        auto windows = childrenWhere(r, [](const Identity& kid) { return kid.mapping.shape == Shape::Window; });
        if (!windows.ok()) {
            return windows.error();
        }
        return elementList(m.self, windows.value());
    }

    // The children of the request's object whose identity `keep` accepts, their identities
    // learnt in one round trip; a child whose identity cannot be read is left out.
    template <typename Keep> AXResult<std::vector<AXNodeId>> childrenWhere(Request& r, Keep keep)
    {
        auto listed = r.children();
        if (!listed.ok()) {
            return listed.error();
        }
        const auto kids = m.objects(listed.value());
        m.ensureIdentities(kids, r.timeout());
        std::vector<AXNodeId> out;
        for (const auto kid : kids) {
            const auto n = m.node(kid);
            if (n && n->identity && keep(*n->identity)) {
                out.push_back(kid);
            }
        }
        return out;
    }

    // The focused element of an application: the one its focus events named last, when it still
    // says so; else the first element with the focused state, searched level by level from the
    // active windows.
    AXResult<AXValue> focusedElement(const AtSpiRef& app, int timeout)
    {
        if (m.focus) {
            if (const auto path = m.focus->focusedPath(app.bus)) {
                const AtSpiRef ref { app.bus, *path };
                const auto reply = m.bus.call(factMessage(ref, Fact::States), timeout);
                if (stateIn(AtSpiMessage::first(reply), AtSpiRoles::Focused).value_or(false)) {
                    return AXValue(AXElement(m.self, m.object(ref)));
                }
            }
        }
        const auto top = m.bus.call(factMessage(app, Fact::Children), timeout);
        if (top.type() != QDBusMessage::ReplyMessage) {
            return m.failure(top, app.bus);
        }
        std::vector<AtSpiRef> level = AtSpiMessage::refs(AtSpiMessage::first(top));
        // Active windows first.
        {
            std::vector<QDBusMessage> asks;
            for (const auto& w : level) {
                asks.push_back(factMessage(w, Fact::States));
            }
            const auto answers = m.bus.callAll(asks, timeout);
            std::stable_partition(level.begin(), level.end(), [&](const AtSpiRef& w) {
                const auto i = static_cast<std::size_t>(&w - level.data());
                return stateIn(AtSpiMessage::first(answers[i]), AtSpiRoles::Active).value_or(false);
            });
        }
        int visited = 0;
        while (!level.empty() && visited < kFocusSearchLimit) {
            std::vector<QDBusMessage> asks;
            for (const auto& ref : level) {
                asks.push_back(factMessage(ref, Fact::States));
                asks.push_back(factMessage(ref, Fact::Children));
            }
            const auto answers = m.bus.callAll(asks, timeout);
            std::vector<AtSpiRef> next;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const auto states = AtSpiMessage::first(answers[2 * i]);
                if (stateIn(states, AtSpiRoles::Focused).value_or(false)) {
                    return AXValue(AXElement(m.self, m.object(level[i])));
                }
                // Only what is showing can hold the focus.
                if (!stateIn(states, AtSpiRoles::Showing).value_or(true)) {
                    continue;
                }
                for (const auto& kid : AtSpiMessage::refs(AtSpiMessage::first(answers[2 * i + 1]))) {
                    next.push_back(kid);
                }
            }
            visited += static_cast<int>(level.size());
            level = std::move(next);
        }
        return AXError::NoValue;
    }

    // ---- synthetic nodes --------------------------------------------------------------------

    AXResult<AXValue> readRun(
        const Node& n, AXNodeId id, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
    {
        (void)id;
        if (name == "AXRole") {
            return AXValue(std::u16string(u"AXStaticText"));
        }
        if (name == "AXValue") {
            return AXValue(n.text);
        }
        if (name == "AXNumberOfCharacters") {
            return AXValue(static_cast<double>(n.text.size()));
        }
        if (name == "AXChildren") {
            return AXValue(AXValue::List {});
        }
        return readPart(n, name, frame);
    }

    AXResult<ScreenRect> runFrame(const Node& n)
    {
        const int timeout = m.timeoutMs(n.owner);
        QDBusMessage ask = n.fromName
            ? factMessage(n.ref, Fact::Extents)
            : AtSpiMessage::method(n.ref, "org.a11y.atspi.Text", "GetRangeExtents",
                { static_cast<int>(n.unitStart), static_cast<int>(n.unitEnd), uintArg(kScreen) });
        const auto reply = m.bus.call(ask, timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(reply, n.ref.bus);
        }
        return placeOf(n.fromName ? AtSpiMessage::rect(AtSpiMessage::first(reply)) : textExtents(reply));
    }

    // The cells of a row (or of a column) of a table that lists only cells.
    AXResult<std::vector<AXNodeId>> cellsOf(const Node& n)
    {
        const int timeout = m.timeoutMs(n.owner);
        const bool isRow = n.kind == Kind::Row;
        const auto count = m.bus.call(factMessage(n.ref, isRow ? Fact::ColumnCount : Fact::RowCount), timeout);
        if (count.type() != QDBusMessage::ReplyMessage) {
            return m.failure(count, n.ref.bus);
        }
        const int total = std::min<int>(AtSpiMessage::first(count).toInt(), static_cast<int>(kMaxSyntheticRows));
        std::vector<QDBusMessage> asks;
        for (int i = 0; i < total; ++i) {
            const int row = isRow ? static_cast<int>(n.index) : i;
            const int column = isRow ? i : static_cast<int>(n.index);
            asks.push_back(AtSpiMessage::method(n.ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }));
        }
        return m.objects(refsIn(m.bus.callAll(asks, timeout)));
    }

    AXResult<AXValue> readLine(const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
    {
        const bool isRow = n.kind == Kind::Row;
        if (name == "AXRole") {
            return AXValue(std::u16string(isRow ? u"AXRow" : u"AXColumn"));
        }
        if (name == "AXIndex") {
            return AXValue(static_cast<double>(n.index));
        }
        if (name == "AXChildren") {
            auto cells = cellsOf(n);
            if (!cells.ok()) {
                return cells.error();
            }
            m.ensureIdentities(cells.value(), m.timeoutMs(n.owner));
            return elementList(m.self, cells.value());
        }
        return readPart(n, name, frame);
    }

    // What runs, rows and columns answer alike: they belong to their owner and its window, have
    // no subrole or title, and are placed where the part of the owner they stand for is shown.
    // `frame` keeps that place for the other attributes of the same request.
    AXResult<AXValue> readPart(const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
    {
        if (name == "AXParent") {
            return AXValue(AXElement(m.self, n.owner));
        }
        if (name == "AXPosition" || name == "AXSize" || name == "AXFrame") {
            if (!frame) {
                frame = n.kind == Kind::Run ? runFrame(n) : lineFrame(n);
            }
            if (!frame->ok()) {
                return frame->error();
            }
            return frameAttribute(name, frame->value());
        }
        if (name == "AXWindow" || name == "AXTopLevelUIElement") {
            return window(n.owner);
        }
        if (name == "AXSubrole" || name == "AXTitle") {
            return AXError::NoValue;
        }
        return AXError::AttributeUnsupported;
    }

    AXResult<ScreenRect> lineFrame(const Node& n)
    {
        auto cells = cellsOf(n);
        if (!cells.ok()) {
            return cells.error();
        }
        std::vector<QDBusMessage> asks;
        for (const auto cell : cells.value()) {
            if (const auto c = m.node(cell)) {
                asks.push_back(factMessage(c->ref, Fact::Extents));
            }
        }
        std::optional<ScreenRect> united;
        for (const auto& answer : m.bus.callAll(asks, m.timeoutMs(n.owner))) {
            const auto e = AtSpiMessage::rect(AtSpiMessage::first(answer));
            if (const auto r = e ? extentsRect(*e) : std::nullopt; r && r->width() > 0 && r->height() > 0) {
                united = united ? united->united(*r) : *r;
            }
        }
        if (!united) {
            return AXError::NoValue;
        }
        return *united;
    }

    // ---- text queries ---------------------------------------------------------------------------

    // The object, the unit and the offset of a node's text: an object's own, or a run's part of
    // its owner's text.
    struct TextTarget
    {
        AtSpiRef ref;
        int timeout = 0;
        AtSpiOffsetUnit unit = AtSpiOffsetUnit::CodePoint;
        const Node* run = nullptr;
    };

    AXResult<AXValue> stringForRange(const TextTarget& t, Utf16Range range)
    {
        if (!range.isFound() || range.location < 0 || range.length < 0) {
            return AXError::IllegalArgument;
        }
        if (t.run) {
            if (range.end() > static_cast<std::int64_t>(t.run->text.size())) {
                return AXError::IllegalArgument;
            }
            return AXValue(
                t.run->text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
        }
        // A character is never more than two UTF-16 units and never less than one: the text up to
        // the range's end in UTF-16 units holds the whole range in either unit.
        const bool utf16 = t.unit == AtSpiOffsetUnit::Utf16;
        const auto from = utf16 ? range.location : 0;
        const auto reply = m.bus.call(
            AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText",
                { static_cast<int>(from),
                    static_cast<int>(std::min<std::int64_t>(range.end(), std::numeric_limits<int>::max())) }),
            t.timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(reply, t.ref.bus);
        }
        const auto text = u16(AtSpiMessage::first(reply).toString());
        const auto local = range.location - from;
        if (local + range.length > static_cast<std::int64_t>(text.size())) {
            return AXError::IllegalArgument;
        }
        return AXValue(text.substr(static_cast<std::size_t>(local), static_cast<std::size_t>(range.length)));
    }

    // Application offsets of a UTF-16 range of the node's text.
    AXResult<std::pair<std::int64_t, std::int64_t>> unitRange(const TextTarget& t, Utf16Range range)
    {
        if (t.run) {
            const auto& text = t.run->text;
            if (range.end() > static_cast<std::int64_t>(text.size())) {
                return AXError::IllegalArgument;
            }
            const auto a = AtSpiText::fromUtf16(text, range.location, t.unit);
            auto b = AtSpiText::fromUtf16(text, range.end(), t.unit);
            if (range.length > 0 && b == a) {
                b = a + 1; // a range inside one surrogate pair covers its character
            }
            return std::pair { t.run->unitStart + a, t.run->unitStart + b };
        }
        if (t.unit == AtSpiOffsetUnit::Utf16) {
            return std::pair { range.location, range.end() };
        }
        const auto reply = m.bus.call(
            AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText",
                { 0, static_cast<int>(std::min<std::int64_t>(range.end() + 1, std::numeric_limits<int>::max())) }),
            t.timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(reply, t.ref.bus);
        }
        const auto text = u16(AtSpiMessage::first(reply).toString());
        if (range.end() > static_cast<std::int64_t>(text.size())) {
            return AXError::IllegalArgument;
        }
        auto a = AtSpiText::fromUtf16(text, range.location, t.unit);
        auto b = AtSpiText::fromUtf16(text, range.end(), t.unit);
        if (range.length > 0 && b == a) {
            b = a + 1; // a range inside one surrogate pair covers its character
        }
        return std::pair { a, b };
    }

    AXResult<AXValue> boundsForRange(const TextTarget& t, Utf16Range range)
    {
        if (!range.isFound() || range.location < 0 || range.length < 0) {
            return AXError::IllegalArgument;
        }
        auto units = unitRange(t, range);
        if (!units.ok()) {
            return units.error();
        }
        const auto [a, b] = units.value();
        QDBusMessage ask = b - a <= 1 ? AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetCharacterExtents",
                               { static_cast<int>(a), uintArg(kScreen) })
                                      : AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetRangeExtents",
                                          { static_cast<int>(a), static_cast<int>(b), uintArg(kScreen) });
        const auto reply = m.bus.call(ask, t.timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(reply, t.ref.bus);
        }
        const auto rect = placeOf(textExtents(reply));
        if (!rect.ok()) {
            return rect.error();
        }
        const auto& f = rect.value();
        if (range.length == 0) {
            return AXValue(ScreenRect(f.minX(), f.minY(), 0, f.height()));
        }
        return AXValue(f);
    }

    AXResult<AXValue> rangeForPosition(const TextTarget& t, ScreenPoint point)
    {
        const auto reply = m.bus.call(AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                          { saturatedInt(point.x), saturatedInt(point.y), uintArg(kScreen) }),
            t.timeout);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(reply, t.ref.bus);
        }
        const int offset = AtSpiMessage::first(reply).toInt();
        if (offset < 0) {
            return AXError::NoValue;
        }
        if (t.run) {
            if (offset < t.run->unitStart || offset >= t.run->unitEnd) {
                return AXError::NoValue;
            }
            const auto& text = t.run->text;
            const auto at = AtSpiText::toUtf16(text, offset - t.run->unitStart, t.unit);
            return AXValue(Utf16Range { at, UTF16Text::codePointLength(text, at) });
        }
        // The text just around the offset tells its UTF-16 place and its character's length.
        const bool utf16 = t.unit == AtSpiOffsetUnit::Utf16;
        const int from = utf16 ? std::max(0, offset - 1) : 0;
        const auto around = m.bus.call(
            AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText", { from, offset + 2 }), t.timeout);
        if (around.type() != QDBusMessage::ReplyMessage) {
            return m.failure(around, t.ref.bus);
        }
        const auto text = u16(AtSpiMessage::first(around).toString());
        std::int64_t local = utf16 ? offset - from : AtSpiText::toUtf16(text, offset, t.unit);
        if (local >= static_cast<std::int64_t>(text.size())) {
            return AXError::NoValue;
        }
        if (UTF16Text::isTrailSurrogate(text[static_cast<std::size_t>(local)]) && local > 0
            && UTF16Text::isLeadSurrogate(text[static_cast<std::size_t>(local - 1)])) {
            --local; // the offset named the second half of a pair
        }
        return AXValue(Utf16Range { from + local, UTF16Text::codePointLength(text, local) });
    }

    // Lines as the application lays them out, counted from the start: (start, end) in its unit.
    std::vector<std::pair<int, int>> lines(const TextTarget& t, int untilOffset, int untilLine)
    {
        std::vector<std::pair<int, int>> out;
        int offset = 0;
        while (static_cast<int>(out.size()) < kMaxLines) {
            const auto reply = m.bus.call(
                AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetTextAtOffset", { offset, uintArg(kLineStart) }),
                t.timeout);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3) {
                break;
            }
            const int start = reply.arguments()[1].toInt();
            const int end = reply.arguments()[2].toInt();
            out.emplace_back(start, end);
            if (end <= offset || end <= start || untilOffset < end || static_cast<int>(out.size()) > untilLine) {
                break;
            }
            offset = end;
        }
        return out;
    }

    AXResult<AXValue> lineQuery(const TextTarget& t, std::string_view name, const AXValue& parameter)
    {
        const auto* number = parameter.as<double>();
        if (!number || *number < 0 || !std::isfinite(*number)) {
            return AXError::IllegalArgument;
        }
        const auto textReply = m.bus.call(factMessage(t.ref, Fact::Text), t.timeout);
        if (textReply.type() != QDBusMessage::ReplyMessage) {
            return m.failure(textReply, t.ref.bus);
        }
        const auto text = u16(AtSpiMessage::first(textReply).toString());
        const auto n = static_cast<std::int64_t>(*number);
        if (name == "AXLineForIndex") {
            if (n > static_cast<std::int64_t>(text.size())) {
                return AXError::IllegalArgument;
            }
            const int target = static_cast<int>(AtSpiText::fromUtf16(text, n, t.unit));
            const auto found = lines(t, target, std::numeric_limits<int>::max());
            if (found.empty()) {
                return AXError::NoValue;
            }
            return AXValue(static_cast<double>(found.size() - 1));
        }
        const auto found = lines(t, std::numeric_limits<int>::max(), static_cast<int>(n));
        if (static_cast<std::int64_t>(found.size()) <= n) {
            return AXError::IllegalArgument;
        }
        const auto [a, b] = found[static_cast<std::size_t>(n)];
        const auto from = AtSpiText::toUtf16(text, a, t.unit);
        const auto to = AtSpiText::toUtf16(text, b, t.unit);
        return AXValue(Utf16Range { from, to - from });
    }

    // ---- hit testing ---------------------------------------------------------------------------

    // The deepest object under a point below `from`, one level per round trip.
    AXNodeId descend(AXNodeId from, ScreenPoint point)
    {
        AXNodeId current = from;
        for (int depth = 0; depth < kMaxHitDepth; ++depth) {
            const auto n = m.node(current);
            if (!n) {
                break;
            }
            const auto reply
                = m.bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                                 { saturatedInt(point.x), saturatedInt(point.y), uintArg(kScreen) }),
                    m.timeoutMs(current));
            const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
            if (!ref || ref->isNull() || *ref == n->ref) {
                break;
            }
            current = m.object(*ref);
        }
        return current;
    }

    // Below the deepest object: the text run or the cell's name under the point.
    AXNodeId intoText(AXNodeId hit, ScreenPoint point)
    {
        auto ident = m.identity(hit);
        if (!ident.ok()) {
            return hit;
        }
        const auto shape = ident.value().mapping.shape;
        if (shape != Shape::TextContainer && shape != Shape::NamedItem) {
            return hit;
        }
        const auto n = m.node(hit);
        Request r(m, hit, *n, ident.value());
        r.need(Fact::Children);
        r.need(ident.value().has(IText) ? Fact::Text : Fact::Name);
        r.fetch();
        auto kids = children(r, hit);
        if (!kids.ok()) {
            return hit;
        }
        const auto* list = kids.value().as<AXValue::List>();
        std::vector<Node> held;
        for (const auto& item : *list) {
            const auto* element = item.as<AXElement>();
            if (auto k = element ? m.node(element->node()) : std::nullopt; k && k->kind == Kind::Run) {
                held.push_back(*k);
            }
        }
        if (held.empty()) {
            return hit;
        }
        if (held.size() == 1 && held.front().fromName) {
            return list->front().as<AXElement>()->node();
        }
        const auto reply = m.bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                          { saturatedInt(point.x), saturatedInt(point.y), uintArg(kScreen) }),
            r.timeout());
        const int offset = AtSpiMessage::first(reply).toInt();
        if (reply.type() != QDBusMessage::ReplyMessage || offset < 0) {
            return hit;
        }
        for (const auto& run : held) {
            if (offset >= run.unitStart && offset < run.unitEnd) {
                return m.intern(run);
            }
        }
        return hit;
    }

    AXResult<AXElement> hitApplication(AXNodeId app, const Node& n, ScreenPoint point)
    {
        const int timeout = m.timeoutMs(app);
        const auto listed = m.bus.call(factMessage(n.ref, Fact::Children), timeout);
        if (listed.type() != QDBusMessage::ReplyMessage) {
            return m.failure(listed, n.ref.bus);
        }
        const auto tops = AtSpiMessage::refs(AtSpiMessage::first(listed));
        std::vector<QDBusMessage> asks;
        for (const auto& w : tops) {
            asks.push_back(factMessage(w, Fact::Extents));
            asks.push_back(factMessage(w, Fact::States));
        }
        const auto answers = m.bus.callAll(asks, timeout);

        // Which window of the application is on top at the point: the X server knows the stacking.
        std::optional<ScreenRect> stacked;
        if (const auto top = m.windows.topWindowAt(point)) {
            auto pid = m.pidOfBus(n.ref.bus, timeout);
            if (top->pid != 0 && pid.ok() && top->pid != pid.value()) {
                return AXElement(); // another application's window covers the point
            }
            stacked = top->frame;
        }
        std::optional<std::size_t> best;
        double bestScore = -1;
        for (std::size_t i = 0; i < tops.size(); ++i) {
            const auto e = AtSpiMessage::rect(AtSpiMessage::first(answers[2 * i]));
            const auto frame = e ? extentsRect(*e) : std::nullopt;
            const auto states = AtSpiMessage::first(answers[2 * i + 1]);
            const bool showing = stateIn(states, AtSpiRoles::Showing).value_or(true);
            if (!frame || !frame->contains(point) || !showing) {
                continue;
            }
            const bool active = stateIn(states, AtSpiRoles::Active).value_or(false);
            // The best match with the stacked window's frame; without X, the active window, then the last listed.
            const double score = (stacked ? frame->intersectionOverUnion(*stacked) * 4 : 0) + (active ? 2 : 0)
                + static_cast<double>(i) / static_cast<double>(tops.size() + 1);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (!best) {
            return AXElement();
        }
        const AXNodeId hit = descend(m.object(tops[*best]), point);
        return AXElement(m.self, intoText(hit, point));
    }

private:
    Impl& m;
};

// ---- the back end's interface -----------------------------------------------------------------

AtSpiAccessibilityBackend::AtSpiAccessibilityBackend()
    : m(std::make_unique<Impl>(this))
{
    m->focus = std::make_unique<AtSpiFocusTracker>();
}

AtSpiAccessibilityBackend::~AtSpiAccessibilityBackend() = default;

bool AtSpiAccessibilityBackend::isAvailable()
{
    return m->bus.isReachable();
}

AtSpiAccessibilityBackend::Statistics AtSpiAccessibilityBackend::statistics() const
{
    return { m->bus.messageCount(), m->bus.roundTripCount() };
}

void AtSpiAccessibilityBackend::resetStatistics()
{
    m->bus.resetCounters();
}

AXElement AtSpiAccessibilityBackend::applicationElement(std::int32_t pid)
{
    if (m->focus) {
        m->focus->start();
    }
    if (const auto busName = m->findApp(pid)) {
        return AXElement(this, m->object({ *busName, kAtSpiRootPath }));
    }
    Node missing;
    missing.kind = Kind::MissingApp;
    missing.index = pid;
    return AXElement(this, m->intern(std::move(missing)));
}

AXResult<AXValue> AtSpiAccessibilityBackend::attribute(AXNodeId node, std::string_view name)
{
    auto all = attributes(node, { std::string(name) });
    if (!all.ok()) {
        return all.error();
    }
    return all.value().front();
}

AXResult<std::vector<AXResult<AXValue>>> AtSpiAccessibilityBackend::attributes(
    AXNodeId node, const std::vector<std::string>& names)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    AtSpiWork work(*m);
    std::vector<AXResult<AXValue>> out;
    out.reserve(names.size());
    if (n->kind == Kind::Run || n->kind == Kind::Row || n->kind == Kind::Column) {
        std::optional<AXResult<ScreenRect>> frame;
        for (const auto& name : names) {
            out.push_back(n->kind == Kind::Run ? work.readRun(*n, node, name, frame) : work.readLine(*n, name, frame));
        }
        return out;
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    Request request(*m, node, *n, ident.value());
    for (const auto& name : names) {
        work.plan(request, name);
    }
    request.fetch();
    for (const auto& name : names) {
        out.push_back(work.read(request, node, name));
    }
    if (m->isGone(n->ref.bus)) {
        return AXError::InvalidElement; // the application quit while we asked
    }
    return out;
}

AXResult<std::vector<std::string>> AtSpiAccessibilityBackend::attributeNames(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->kind == Kind::Run) {
        return std::vector<std::string> { "AXRole", "AXValue", "AXNumberOfCharacters", "AXParent", "AXChildren",
            "AXPosition", "AXSize", "AXWindow" };
    }
    if (n->kind == Kind::Row || n->kind == Kind::Column) {
        return std::vector<std::string> { "AXRole", "AXParent", "AXChildren", "AXIndex", "AXPosition", "AXSize",
            "AXWindow" };
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    const auto& id = ident.value();
    const auto shape = id.mapping.shape;
    std::vector<std::string> names { "AXRole", "AXTitle", "AXDescription", "AXParent", "AXChildren", "AXFocused",
        "AXEnabled" };
    if (!id.mapping.subrole.empty()) {
        names.push_back("AXSubrole");
    }
    if (id.has(IComponent)) {
        names.insert(names.end(), { "AXPosition", "AXSize", "AXFrame" });
    }
    if (shape != Shape::Application) {
        names.insert(names.end(), { "AXWindow", "AXTopLevelUIElement" });
    } else {
        names.insert(names.end(), { "AXWindows", "AXFocusedUIElement" });
    }
    if (shape == Shape::StaticText || shape == Shape::TextField || isCheckable(id.role) || id.has(IValue)) {
        names.push_back("AXValue");
    }
    if (id.has(IText)) {
        names.insert(names.end(),
            { "AXNumberOfCharacters", "AXSelectedText", "AXSelectedTextRange", "AXVisibleCharacterRange" });
    }
    if (id.has(ITable)) {
        names.insert(names.end(), { "AXRows", "AXColumns", "AXRowCount", "AXColumnCount", "AXColumnHeaderUIElements" });
    }
    if (id.has(IDocument)) {
        names.insert(names.end(), { "AXURL", "AXDocument" });
    }
    if (shape == Shape::TextContainer) {
        names.insert(names.end(), { "AXDOMIdentifier", "AXDOMClassList" });
    }
    return names;
}

AXResult<std::vector<std::string>> AtSpiAccessibilityBackend::parameterizedAttributeNames(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->kind == Kind::Run) {
        if (n->fromName) {
            return std::vector<std::string> { "AXStringForRange" };
        }
        return std::vector<std::string> { "AXStringForRange", "AXBoundsForRange", "AXRangeForPosition" };
    }
    if (n->kind != Kind::Object) {
        return std::vector<std::string> {};
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    std::vector<std::string> names;
    const bool secure = ident.value().mapping.subrole == u"AXSecureTextField";
    if (ident.value().has(IText) && !secure) {
        names.insert(names.end(),
            { "AXStringForRange", "AXBoundsForRange", "AXRangeForPosition", "AXLineForIndex", "AXRangeForLine" });
    }
    if (ident.value().has(ITable)) {
        names.push_back("AXCellForColumnAndRow");
    }
    return names;
}

AXResult<AXValue> AtSpiAccessibilityBackend::parameterizedAttribute(
    AXNodeId node, std::string_view name, const AXValue& parameter)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (name.find("TextMarker") != std::string_view::npos) {
        return AXError::NotImplemented;
    }
    auto offered = parameterizedAttributeNames(node);
    if (!offered.ok()) {
        return offered.error();
    }
    if (std::find(offered.value().begin(), offered.value().end(), name) == offered.value().end()) {
        return AXError::ParameterizedAttributeUnsupported;
    }
    AtSpiWork work(*m);
    if (name == "AXCellForColumnAndRow") {
        const auto* list = parameter.as<AXValue::List>();
        if (!list || list->size() != 2 || !(*list)[0].as<double>() || !(*list)[1].as<double>()) {
            return AXError::IllegalArgument;
        }
        const int column = static_cast<int>(*(*list)[0].as<double>());
        const int row = static_cast<int>(*(*list)[1].as<double>());
        const auto reply
            = m->bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }),
                m->timeoutMs(node));
        const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
        if (!ref) {
            return reply.type() == QDBusMessage::ReplyMessage ? AXError::NoValue : m->failure(reply, n->ref.bus);
        }
        if (ref->isNull()) {
            return AXError::NoValue;
        }
        return AXValue(AXElement(this, m->object(*ref)));
    }
    AtSpiWork::TextTarget target;
    target.ref = n->ref;
    target.timeout = m->timeoutMs(node);
    target.unit = m->unit(n->ref.bus, target.timeout);
    target.run = n->kind == Kind::Run ? &*n : nullptr;
    if (name == "AXStringForRange" || name == "AXBoundsForRange") {
        const auto* range = parameter.as<Utf16Range>();
        if (!range) {
            return AXError::IllegalArgument;
        }
        return name == "AXStringForRange" ? work.stringForRange(target, *range) : work.boundsForRange(target, *range);
    }
    if (name == "AXRangeForPosition") {
        const auto* point = parameter.as<ScreenPoint>();
        if (!point) {
            return AXError::IllegalArgument;
        }
        return work.rangeForPosition(target, *point);
    }
    return work.lineQuery(target, name, parameter);
}

AXError AtSpiAccessibilityBackend::setAttribute(AXNodeId node, std::string_view, const AXValue&)
{
    // Nothing is written to other applications: the protocol has no switch like a per-process
    // manual accessibility flag, and reading needs none.
    return m->node(node) ? AXError::NotImplemented : AXError::InvalidElement;
}

AXResult<AXElement> AtSpiAccessibilityBackend::elementAtPosition(AXNodeId node, ScreenPoint point)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    AtSpiWork work(*m);
    if (n->kind != Kind::Object) {
        return AXElement(this, node);
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    if (ident.value().mapping.shape == Shape::Application) {
        return work.hitApplication(node, *n, point);
    }
    return AXElement(this, work.intoText(work.descend(node, point), point));
}

AXResult<std::int32_t> AtSpiAccessibilityBackend::pid(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    return m->pidOfBus(n->ref.bus, m->timeoutMs(node));
}

void AtSpiAccessibilityBackend::setMessagingTimeout(AXNodeId node, double seconds)
{
    std::lock_guard lock(m->mutex);
    auto* found = m->nodes.find(node);
    if (!found) {
        return;
    }
    auto& n = *found;
    n.timeout = seconds > 0 ? seconds : 0;
    // The application's element sets the time-out of all its elements that have none of their own.
    if (n.kind == Kind::Object && n.ref.path == kAtSpiRootPath) {
        m->apps[n.ref.bus].timeout = n.timeout;
    }
}

} // namespace sayloft
