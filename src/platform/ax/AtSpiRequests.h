#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiNodes.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft::atspi {

inline constexpr std::uint32_t kScreen = 0; // coordinate type: screen coordinates
inline constexpr std::uint32_t kWindowCoordinates = 1; // coordinate type: relative to the top-level window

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

// The question for a fact; positions (Extents) in the given coordinate type.
QDBusMessage factMessage(const AtSpiRef& ref, Fact fact, std::uint32_t coordType = kScreen);

// One request about one node: collects the facts its attributes need, fetches them together in
// one round trip, and computes the values. Facts that were not announced are fetched when used.
// Lives for one call of the back end, on the calling thread.
class Request
{
public:
    Request(Backend& backend, AXNodeId id, Node node, Identity identity);

    const Identity& identity() const { return m_identity; }
    Shape shape() const { return m_identity.mapping.shape; }
    bool isSecure() const { return AtSpiRoles::isSecure(m_identity.role); }
    int timeout() const { return m_timeout; }
    const AtSpiRef& ref() const { return m_node.ref; }
    AXNodeId id() const { return m_id; }
    // Whether the fact was asked for (answered or failed).
    bool has(Fact fact) const { return m_facts.contains(fact); }

    void need(Fact fact);
    // Asks for every fact needed so far in one round trip.
    void fetch();
    // fetch() in two halves, so that several requests share one round trip: the questions for the
    // facts needed so far, then their answers, in the same order, from `answers`; gives where the
    // next request's answers begin.
    using Answers = std::vector<QDBusMessage>::const_iterator;
    std::vector<QDBusMessage> questions();
    Answers takeAnswers(Answers answers);
    // The answer for a fact, fetched now when it was not announced.
    const QDBusMessage& fact(Fact fact);
    // The fact's value, or its error.
    AXResult<QVariant> value(Fact f);

    AtSpiOffsetUnit unit();
    AXResult<std::u16string> text();
    AXResult<std::vector<AtSpiRef>> children();
    AXResult<std::uint64_t> states();
    AXResult<ScreenRect> extents();
    std::map<QString, QString> objectAttributes();
    // How this object's positions are asked and placed on screen (see Backend::placement).
    const std::optional<Placement>& placement();

private:
    Backend& m_backend;
    AXNodeId m_id;
    Node m_node;
    Identity m_identity;
    int m_timeout;
    std::set<Fact> m_wanted;
    std::vector<Fact> m_asked; // the facts of questions() not yet answered, in their order
    std::map<Fact, QDBusMessage> m_facts;
    std::optional<std::optional<Placement>> m_placement; // looked up once, when positions are first asked
};

// ---- building requests and reading answers ------------------------------------------------------

QVariant uintArg(std::uint32_t v);
std::u16string u16(const QString& text);
// An integer for a coordinate argument, held to int's range.
int saturatedInt(double v);

std::optional<ScreenRect> extentsRect(const std::array<int, 4>& e);
// Where extents place an object: Failure when the answer held none, NoValue when it is off screen.
AXResult<ScreenRect> placeOf(const std::optional<std::array<int, 4>>& e);
// The extents of a text range: GetCharacterExtents and GetRangeExtents answer four separate
// integers rather than one struct.
std::optional<std::array<int, 4>> textExtents(const QDBusMessage& reply);
// Whether a GetState answer sets `state`; nothing when the answer holds no states (an error).
std::optional<bool> stateIn(const QVariant& answer, AtSpiRoles::State state);
// Every state of a GetState answer, bit n for state n; nothing when it holds none.
std::optional<std::uint64_t> statesIn(const QVariant& answer);
// The objects that a batch of answers name, one reference each; errors and null references left out.
std::vector<AtSpiRef> refsIn(const std::vector<QDBusMessage>& answers);

bool isCheckable(std::uint32_t role);
AXValue elementList(AccessibilityBackend* backend, const std::vector<AXNodeId>& ids);

} // namespace sayloft::atspi
