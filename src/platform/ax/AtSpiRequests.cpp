/*
 * Builds the AT-SPI D-Bus questions for an object's facts and batches them through Request. A
 * Request gathers facts with need, sends every wanted one in a single callAll on fetch, and keeps
 * each reply by fact, so later reads use the kept message. fact fetches on demand when a fact is
 * missing. Extents are asked in the coordinate type of the object's Placement, and the placement
 * turns the answer into a screen rectangle. Table counts are shared with the backend's recent
 * memory, so counts told a moment ago are answered from it.
 */
#include "AtSpiRequests.h"

#include "NumberConversion.h"

#include <QDBusVariant>

#include <algorithm>
#include <limits>

namespace sayloft::atspi {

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

// Failure when no box came back; NoValue when the box describes a widget off screen.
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

std::optional<std::array<int, 4>> textExtents(const QDBusMessage& reply)
{
    const auto v = AtSpiMessage::ints(reply);
    // Only a reply of exactly four integers counts as a box.
    if (v.size() != 4) {
        return std::nullopt;
    }
    return std::array<int, 4> { v[0], v[1], v[2], v[3] };
}

bool isCheckable(std::uint32_t role)
{
    // Besides CheckBox, four more role numbers count as checkable.
    return role == AtSpiRoles::CheckBox || role == 44 || role == 62 || role == 8 || role == 45;
}

std::optional<bool> stateIn(const QVariant& answer, AtSpiRoles::State state)
{
    const auto words = AtSpiMessage::uints(answer);
    // The state set arrives as two 32-bit words; fewer than two makes the answer unreadable.
    if (words.size() < 2) {
        return std::nullopt;
    }
    return AtSpiRoles::hasState(words[0], words[1], state);
}

std::optional<std::uint64_t> statesIn(const QVariant& answer)
{
    const auto words = AtSpiMessage::uints(answer);
    if (words.size() < 2) {
        return std::nullopt;
    }
    // The first word holds states 0 to 31 and the second 32 to 63; for example words 4 and 1 give
    // 0x100000004.
    return static_cast<std::uint64_t>(words[0]) | (static_cast<std::uint64_t>(words[1]) << 32);
}

std::vector<AtSpiRef> refsIn(const std::vector<QDBusMessage>& answers)
{
    std::vector<AtSpiRef> out;
    for (const auto& answer : answers) {
        // Null refs and answers without a ref are left out, so the result can be shorter than
        // answers.
        if (const auto ref = AtSpiMessage::ref(AtSpiMessage::first(answer)); ref && !ref->isNull()) {
            out.push_back(*ref);
        }
    }
    return out;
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

int saturatedInt(double v)
{
    // Values beyond int's range end at its nearest bound.
    return static_cast<int>(
        std::clamp<std::int64_t>(saturatingInt(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QDBusMessage factMessage(const AtSpiRef& ref, Fact fact, std::uint32_t coordType)
{
    using namespace AtSpiMessage;
    // coordType matters only for Extents; every other fact ignores it.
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
        return method(ref, "org.a11y.atspi.Component", "GetExtents", { uintArg(coordType) });
    case Fact::Text:
        // Offsets 0 to -1 ask for the whole text.
        return method(ref, "org.a11y.atspi.Text", "GetText", { 0, -1 });
    case Fact::NSelections:
        return method(ref, "org.a11y.atspi.Text", "GetNSelections");
    case Fact::Selection:
        // Only the first selection is asked for.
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

// The timeout is fixed at construction from the backend's timeout for this id.
Request::Request(Backend& backend, AXNodeId id, Node node, Identity identity)
    : m_backend(backend)
    , m_id(id)
    , m_node(std::move(node))
    , m_identity(identity)
    , m_timeout(backend.timeoutMs(id))
{
}

void Request::need(Fact fact)
{
    // A fact already answered is not asked again.
    if (!m_facts.contains(fact)) {
        m_wanted.insert(fact);
    }
}

void Request::fetch()
{
    // questions and takeAnswers must pair: takeAnswers reads the replies in the order questions
    // stored in m_asked.
    const auto answers = m_backend.bus.callAll(questions(), m_timeout);
    takeAnswers(answers.begin());
}

std::vector<QDBusMessage> Request::questions()
{
    // A table's counts told a moment ago are not asked again.
    if (m_wanted.contains(Fact::RowCount) || m_wanted.contains(Fact::ColumnCount)) {
        // Kept counts are wrapped as reply messages so readers see them as bus answers; both facts
        // are filled even if only one was wanted.
        if (const auto counts = m_backend.recentTableCounts(m_id)) {
            for (const auto& [fact, count] :
                { std::pair { Fact::RowCount, counts->first }, std::pair { Fact::ColumnCount, counts->second } }) {
                m_facts[fact] = factMessage(m_node.ref, fact).createReply(QVariant::fromValue(QDBusVariant(count)));
                m_wanted.erase(fact);
            }
        }
    }
    // m_asked keeps the order of the questions so each reply can be matched to its fact.
    m_asked.assign(m_wanted.begin(), m_wanted.end());
    m_wanted.clear();
    std::vector<QDBusMessage> asks;
    for (const auto fact : m_asked) {
        // Extents are asked in the placement's coordinate type; without a placement they fall back
        // to screen coordinates.
        const auto& place = fact == Fact::Extents ? placement() : std::optional<Placement> {};
        asks.push_back(factMessage(m_node.ref, fact, place ? place->coordType : kScreen));
    }
    return asks;
}

// Consumes one reply per asked fact and returns the position just past the last one taken.
Request::Answers Request::takeAnswers(Answers answers)
{
    for (const auto fact : m_asked) {
        m_facts[fact] = *answers++;
    }
    const auto rows = m_facts.find(Fact::RowCount);
    const auto columns = m_facts.find(Fact::ColumnCount);
    // Counts are remembered only when the row count was asked this round and a column count reply
    // exists from this or an earlier round; both must read as int32.
    if (std::find(m_asked.begin(), m_asked.end(), Fact::RowCount) != m_asked.end() && columns != m_facts.end()) {
        const auto r = AtSpiMessage::int32(AtSpiMessage::first(rows->second));
        const auto c = AtSpiMessage::int32(AtSpiMessage::first(columns->second));
        if (r && c) {
            m_backend.rememberTableCounts(m_id, *r, *c);
        }
    }
    m_asked.clear();
    return answers;
}

const QDBusMessage& Request::fact(Fact fact)
{
    // A missing fact costs one round trip, which also carries any facts already queued by need.
    if (!m_facts.contains(fact)) {
        need(fact);
        fetch();
    }
    return m_facts[fact];
}

AXResult<QVariant> Request::value(Fact f)
{
    const auto& reply = fact(f);
    // Error replies become the backend's failure for this bus.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return m_backend.failure(reply, m_node.ref.bus);
    }
    return AtSpiMessage::first(reply);
}

AtSpiOffsetUnit Request::unit()
{
    return m_backend.unit(m_node.ref.bus, m_timeout);
}

AXResult<std::u16string> Request::text()
{
    auto v = value(Fact::Text);
    if (!v.ok()) {
        return v.error();
    }
    return u16(v.value().toString());
}

AXResult<std::vector<AtSpiRef>> Request::children()
{
    auto v = value(Fact::Children);
    if (!v.ok()) {
        return v.error();
    }
    return AtSpiMessage::refs(v.value());
}

AXResult<std::uint64_t> Request::states()
{
    auto v = value(Fact::States);
    if (!v.ok()) {
        return v.error();
    }
    const auto states = statesIn(v.value());
    if (!states) {
        return AXError::Failure;
    }
    return *states;
}

AXResult<ScreenRect> Request::extents()
{
    // Objects without the Component interface have no extents.
    if (!m_identity.has(IComponent)) {
        return AXError::AttributeUnsupported;
    }
    const auto& place = placement();
    if (!place) {
        return AXError::NoValue; // placed in a window that cannot be found on screen
    }
    auto v = value(Fact::Extents);
    if (!v.ok()) {
        return v.error();
    }
    auto rect = placeOf(AtSpiMessage::rect(v.value()));
    if (!rect.ok()) {
        return rect;
    }
    return place->toScreen(rect.value());
}

const std::optional<Placement>& Request::placement()
{
    // The placement is looked up once per Request and kept even when absent, so later extents skip
    // the lookup.
    if (!m_placement) {
        m_placement = m_backend.placement(m_id);
    }
    return *m_placement;
}

std::map<QString, QString> Request::objectAttributes()
{
    auto v = value(Fact::Attributes);
    // A failed request yields an empty map rather than an error.
    return v.ok() ? AtSpiMessage::stringMap(v.value()) : std::map<QString, QString> {};
}

} // namespace sayloft::atspi
