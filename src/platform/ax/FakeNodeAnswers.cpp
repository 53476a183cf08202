/*
 * Answers one fake element's attribute and parameterised queries from its Node in the Tree. An
 * attribute is looked up in three places in turn: values set on it, then its fixture attributes
 * converted from JSON by value(), then what its own fields stand for through derived(). Unless the
 * fixture lists the names itself, the attribute names come from asking derived() for each known
 * name, so they match what attribute() answers. parameterized() checks the name against
 * parameterizedNames() first, then hands screen queries to FakeTextGrid and marker queries to
 * FakeTextMarkers. Element handles are index + 1, the id the Tree uses.
 */
#include "FakeNodeAnswers.h"

#include "FakeTextGrid.h"
#include "FakeTextMarkers.h"
#include "UTF16Text.h"
#include "UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace sayloft::fakeax {

namespace {

using nlohmann::json;

// A fixture string, read as UTF-8, as the UTF-16 text the element answers.
std::u16string u16(const json& value)
{
    return Unicode::fromUtf8(value.get<std::string>());
}

// A parameter that is a number with no fraction, within 1e15 either way so the cast to 64 bits
// keeps it exactly; e.g. 3.0 gives 3, while 2.5, NaN or a non-number give nothing.
std::optional<std::int64_t> wholeNumber(const AXValue& value)
{
    const auto* number = value.as<double>();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

} // namespace

NodeAnswers::NodeAnswers(AccessibilityBackend* backend, Tree& tree, std::size_t index)
    : m_backend(backend)
    , m_tree(tree)
    , m_index(index)
    , m_node(tree.nodes[index])
{
}

// Converts by JSON type: null is NoValue, strings, booleans and numbers map directly, an array
// becomes a list, and an object is read by its first key, e.g. {"point": [10, 20]} gives the point
// (10, 20).
AXResult<AXValue> NodeAnswers::value(const json& v) const
{
    if (v.is_null()) {
        return AXError::NoValue;
    }
    if (v.is_string()) {
        return AXValue(u16(v));
    }
    if (v.is_boolean()) {
        return AXValue(v.get<bool>());
    }
    if (v.is_number()) {
        return AXValue(v.get<double>());
    }
    if (v.is_array()) {
        AXValue::List list;
        for (const auto& item : v) {
            // Items that answer an error, such as null, are left out of the list rather than
            // failing the whole array.
            if (auto entry = value(item); entry.ok()) {
                list.push_back(std::move(entry).value());
            }
        }
        return AXValue(std::move(list));
    }
    // Only the first key of an object counts; its value holds the payload.
    const auto& kind = v.begin().key();
    const auto& inner = v.begin().value();
    if (kind == "point") {
        return AXValue(ScreenPoint { inner[0].get<double>(), inner[1].get<double>() });
    }
    if (kind == "size") {
        return AXValue(AXSize { inner[0].get<double>(), inner[1].get<double>() });
    }
    if (kind == "rect") {
        return AXValue(
            ScreenRect(inner[0].get<double>(), inner[1].get<double>(), inner[2].get<double>(), inner[3].get<double>()));
    }
    if (kind == "range") {
        return AXValue(*rangeFrom(inner));
    }
    if (kind == "element") {
        // The payload is the id of another element; loadFixture refuses fixtures with unknown ids,
        // so the lookup finds it.
        return AXValue(handle(m_tree.byId.at(inner.get<std::string>())));
    }
    if (kind == "list") {
        // A tagged list is read as the plain array it holds.
        return value(inner);
    }
    if (kind == "marker") {
        return AXValue(AXMarker { inner.get<std::string>() });
    }
    if (kind == "url") {
        return AXValue(AXUrl { inner.get<std::string>() });
    }
    // Any other key stands for an error, named by its payload string.
    return *axErrorFromString(inner.get<std::string>());
}

// Nothing means the node has no field for the name, so attribute() can report AttributeUnsupported
// and attributeNames() leaves it out; an error result means the attribute exists but has no value
// now.
std::optional<AXResult<AXValue>> NodeAnswers::derived(std::string_view name) const
{
    // Only an application node has no parent.
    const bool isApp = !m_node.parent;
    const auto string = [](const std::optional<std::u16string>& s) -> std::optional<AXResult<AXValue>> {
        return s ? std::optional<AXResult<AXValue>>(AXValue(*s)) : std::nullopt;
    };
    if (name == "AXRole") {
        return string(m_node.role);
    }
    if (name == "AXSubrole") {
        return string(m_node.subrole);
    }
    if (name == "AXTitle") {
        return string(m_node.title);
    }
    if (name == "AXValue") {
        return string(m_node.value);
    }
    // Position and size both come from the frame; e.g. a frame at (10, 20) sized 100 by 30 answers
    // the point (10, 20) and the size 100 by 30.
    if ((name == "AXPosition" || name == "AXSize") && m_node.frame) {
        const auto& f = *m_node.frame;
        return name == "AXPosition" ? AXValue(ScreenPoint { f.minX(), f.minY() })
                                    : AXValue(AXSize { f.width(), f.height() });
    }
    if (name == "AXChildren") {
        AXValue::List children;
        // A page not yet shown answers an empty list rather than nothing, so AXChildren still
        // counts as supported.
        if (m_node.hiddenUntilShown && !m_node.shown) {
            return AXValue(std::move(children));
        }
        // Once scrolled, the children are those listed for the current page: one page down reads
        // scrolledChildren[0].
        if (m_node.scrolledPages > 0) {
            for (const auto& id : m_node.scrolledChildren[m_node.scrolledPages - 1]) {
                children.emplace_back(handle(m_tree.byId.at(id)));
            }
            return AXValue(std::move(children));
        }
        for (const auto child : m_node.children) {
            children.emplace_back(handle(child));
        }
        return AXValue(std::move(children));
    }
    if (name == "AXParent") {
        return m_node.parent ? std::optional<AXResult<AXValue>>(AXValue(handle(*m_node.parent))) : std::nullopt;
    }
    // Windows are an application's direct children whose role is AXWindow; on other nodes the name
    // falls through to nothing.
    if (name == "AXWindows" && isApp) {
        AXValue::List windows;
        for (const auto child : m_node.children) {
            if (m_tree.nodes[child].role == u"AXWindow") {
                windows.emplace_back(handle(child));
            }
        }
        return AXValue(std::move(windows));
    }
    if (name == "AXFocusedUIElement" && isApp) {
        // With no focused id the attribute exists but answers NoValue.
        if (!m_node.focused) {
            return AXResult<AXValue>(AXError::NoValue);
        }
        return AXValue(handle(m_tree.byId.at(*m_node.focused)));
    }
    if (name == "AXNumberOfCharacters" && m_node.text) {
        return AXValue(static_cast<double>(m_node.text->content.size()));
    }
    // Both need a selection; the selected text is cut from the text model's content, or from the
    // value when there is no text model, and is NoValue when the selection runs past it. E.g.
    // selection [2, 3] of "abcdef" gives "cde".
    if ((name == "AXSelectedTextRange" || name == "AXSelectedText") && m_node.selection) {
        if (name == "AXSelectedTextRange") {
            return AXValue(*m_node.selection);
        }
        const auto& source = m_node.text ? m_node.text->content : m_node.value.value_or(u"");
        if (!validRange(*m_node.selection, source)) {
            return AXResult<AXValue>(AXError::NoValue);
        }
        return AXValue(source.substr(
            static_cast<std::size_t>(m_node.selection->location), static_cast<std::size_t>(m_node.selection->length)));
    }
    // Marker attributes exist only when the text offers markers; the start and end markers are
    // offsets 0 and the text's length, tagged with this element's index so markerAnswer() can
    // refuse another element's markers.
    if (m_node.text && m_node.text->markers) {
        const auto length = UTF16Text::length(m_node.text->content);
        if (name == "AXStartTextMarker") {
            return AXValue(AXMarker { markerData(m_index, 0) });
        }
        if (name == "AXEndTextMarker") {
            return AXValue(AXMarker { markerData(m_index, length) });
        }
        if (name == "AXSelectedTextMarkerRange" && m_node.text->markerSelection) {
            const auto& s = *m_node.text->markerSelection;
            return AXValue(AXMarker { rangeMarkerData(m_index, s.location, s.end()) });
        }
    }
    return std::nullopt;
}

AXResult<AXValue> NodeAnswers::attribute(std::string_view name) const
{
    // Values set through the backend win over fixture attributes, which win over derived ones, so
    // a set AXValue hides the node's own value.
    if (const auto it = m_node.setValues.find(name); it != m_node.setValues.end()) {
        return it->second;
    }
    if (const auto it = m_node.attributes.find(name); it != m_node.attributes.end()) {
        return value(it->second);
    }
    if (auto answer = derived(name)) {
        return *answer;
    }
    return AXError::AttributeUnsupported;
}

std::vector<std::string> NodeAnswers::attributeNames() const
{
    if (m_node.attributeNames) {
        // Names the fixture lists are answered as they stand, even ones attribute() cannot answer.
        return *m_node.attributeNames;
    }
    static const std::vector<std::string_view> candidates { "AXRole", "AXSubrole", "AXTitle", "AXValue", "AXPosition",
        "AXSize", "AXChildren", "AXParent", "AXWindows", "AXFocusedUIElement", "AXNumberOfCharacters", "AXSelectedText",
        "AXSelectedTextRange", "AXStartTextMarker", "AXEndTextMarker", "AXSelectedTextMarkerRange" };
    // The set sorts the names and drops a name found in more than one place.
    std::set<std::string> names;
    for (const auto candidate : candidates) {
        if (derived(candidate)) {
            names.emplace(candidate);
        }
    }
    for (const auto& [name, value] : m_node.attributes) {
        names.insert(name);
    }
    for (const auto& [name, value] : m_node.setValues) {
        names.insert(name);
    }
    return { names.begin(), names.end() };
}

// Without a fixture list, any text offers the range and line queries, a grid adds the screen
// queries, markers add the marker queries, and AXTextMarkerForPosition needs both markers and a
// grid; fixture parameterised attributes join them.
std::vector<std::string> NodeAnswers::parameterizedNames() const
{
    if (m_node.parameterizedNames) {
        return *m_node.parameterizedNames;
    }
    std::set<std::string> names;
    if (m_node.text) {
        names.insert({ "AXStringForRange", "AXLineForIndex", "AXRangeForLine" });
        if (m_node.text->grid) {
            names.insert({ "AXBoundsForRange", "AXRangeForPosition" });
        }
        if (m_node.text->markers) {
            names.insert({ "AXStringForTextMarkerRange", "AXTextMarkerRangeForTextMarkers",
                "AXTextMarkerRangeForUnorderedTextMarkers" });
            if (m_node.text->grid) {
                names.insert("AXTextMarkerForPosition");
            }
        }
    }
    for (const auto& [name, value] : m_node.parameterized) {
        names.insert(name);
    }
    return { names.begin(), names.end() };
}

AXResult<AXValue> NodeAnswers::parameterized(std::string_view name, const AXValue& parameter) const
{
    // A name not offered is refused first, so a fixture that lists its own names can hide a
    // computed query.
    const auto offered = parameterizedNames();
    if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
        return AXError::ParameterizedAttributeUnsupported;
    }
    if (const auto it = m_node.parameterized.find(name); it != m_node.parameterized.end()) {
        return value(it->second);
    }
    // An offered name with no fixture answer and no text, possible only through a fixture's own
    // list, answers NoValue.
    if (!m_node.text) {
        return AXError::NoValue;
    }
    const auto& text = *m_node.text;
    const auto* range = parameter.as<Utf16Range>();
    const auto* point = parameter.as<ScreenPoint>();
    if (name == "AXStringForRange") {
        if (!range || !validRange(*range, text.content)) {
            return AXError::IllegalArgument;
        }
        return AXValue(
            text.content.substr(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length)));
    }
    if (name == "AXLineForIndex" || name == "AXRangeForLine") {
        const auto n = wholeNumber(parameter);
        const auto layout = layOut(text.content);
        const auto lines = static_cast<std::int64_t>(layout.lineStart.size());
        if (name == "AXLineForIndex") {
            if (!n || *n < 0 || *n > UTF16Text::length(text.content)) {
                return AXError::IllegalArgument;
            }
            // The index just past the end belongs to the last line, the empty one after a trailing
            // break if there is one.
            if (*n == UTF16Text::length(text.content)) {
                return AXValue(static_cast<double>(lines - 1));
            }
            return AXValue(static_cast<double>(layout.line[static_cast<std::size_t>(*n)]));
        }
        if (!n || *n < 0 || *n >= lines) {
            return AXError::IllegalArgument;
        }
        const auto start = layout.lineStart[static_cast<std::size_t>(*n)];
        // The last line runs to the end of the text.
        const auto end
            = *n + 1 < lines ? layout.lineStart[static_cast<std::size_t>(*n + 1)] : UTF16Text::length(text.content);
        return AXValue(Utf16Range { start, end - start });
    }
    if (name == "AXBoundsForRange" && text.grid) {
        return range ? boundsForRange(text, *range) : AXResult<AXValue>(AXError::IllegalArgument);
    }
    if (name == "AXRangeForPosition" && text.grid) {
        return point ? rangeForPosition(text, *point) : AXResult<AXValue>(AXError::IllegalArgument);
    }
    // Any other offered name goes to the marker queries, which answer NoValue for names they do
    // not handle.
    return markerAnswer(text, m_index, name, parameter);
}

} // namespace sayloft::fakeax
