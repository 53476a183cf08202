#include "FakeAccessibilityBackend.h"

#include "Clock.h"
#include "FakeAccessibilityTree.h"
#include "FakeTextGrid.h"
#include "Json.h"
#include "UTF16Text.h"
#include "UnicodeText.h"

#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sayloft {

namespace {

using fakeax::boundsForRange;
using fakeax::layOut;
using fakeax::Node;
using fakeax::rangeForPosition;
using fakeax::rangeFrom;
using fakeax::Scripted;
using fakeax::TextModel;
using fakeax::validRange;
using nlohmann::json;

// Uses up one scripted failure of this exact request.
std::optional<AXError> takeFailure(Node& node, std::string_view request)
{
    const auto failure = node.failures.find(request);
    if (failure == node.failures.end() || failure->second.remaining == 0) {
        return std::nullopt;
    }
    if (failure->second.remaining > 0) {
        --failure->second.remaining;
    }
    return failure->second.error;
}

std::u16string u16(const json& value)
{
    return Unicode::fromUtf8(value.get<std::string>());
}

std::string markerData(std::size_t node, std::int64_t offset)
{
    return std::to_string(node) + ":" + std::to_string(offset);
}

std::string rangeMarkerData(std::size_t node, std::int64_t start, std::int64_t end)
{
    return std::to_string(node) + ":" + std::to_string(start) + ":" + std::to_string(end);
}

// The numbers of a marker's data ("node:offset" or "node:start:end").
std::vector<std::int64_t> markerNumbers(const AXValue& value)
{
    const auto* marker = value.as<AXMarker>();
    if (!marker) {
        return {};
    }
    std::vector<std::int64_t> out;
    std::string_view rest = marker->data;
    while (!rest.empty()) {
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (ec != std::errc()) {
            return {};
        }
        out.push_back(n);
        rest.remove_prefix(end - rest.data());
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return {};
            }
            rest.remove_prefix(1);
        }
    }
    return out;
}

std::optional<std::int64_t> wholeNumber(const AXValue& value)
{
    const auto* number = value.as<double>();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

} // namespace

FakeAccessibilityBackend::FakeAccessibilityBackend(ManualClock& clock)
    : m_clock(clock)
    , m_tree(std::make_unique<fakeax::Tree>())
{
}

FakeAccessibilityBackend::~FakeAccessibilityBackend() = default;

std::optional<std::string> FakeAccessibilityBackend::loadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "ax fixture: cannot open " + path.string();
    }
    std::ostringstream text;
    text << file.rdbuf();
    return loadJson(text.str());
}

std::optional<std::string> FakeAccessibilityBackend::loadJson(std::string_view text)
{
    // Fixtures are the tests' own trees, nested two levels per element; walks are tested on chains
    // of hundreds of elements.
    constexpr int kFixtureDepth = 4096;
    const auto root = Json::parse(text, kFixtureDepth);
    if (!root) {
        return std::string("ax fixture: not valid JSON");
    }
    std::lock_guard lock(m_mutex);
    return fakeax::loadFixture(*m_tree, *root);
}

AXElement FakeAccessibilityBackend::element(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_tree->byId.find(id);
    return it == m_tree->byId.end() ? AXElement() : AXElement(this, it->second + 1);
}

std::string FakeAccessibilityBackend::idOf(const AXElement& element) const
{
    std::lock_guard lock(m_mutex);
    if (element.backend() != this || element.isNull() || element.node() > m_tree->nodes.size()) {
        return {};
    }
    return m_tree->nodes[element.node() - 1].id;
}

void FakeAccessibilityBackend::fail(std::string_view id, const std::string& request, AXError error, int times)
{
    std::lock_guard lock(m_mutex);
    if (auto* node = m_tree->find(id)) {
        node->failures[request] = Scripted { error, times };
    }
}

void FakeAccessibilityBackend::delay(std::string_view id, const std::string& request, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (auto* node = m_tree->find(id)) {
        node->delays[request] = seconds;
    }
}

void FakeAccessibilityBackend::onRequest(std::string_view id, const std::string& request, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_hooks[std::string(id) + " " + request] = std::move(action);
}

void FakeAccessibilityBackend::terminate(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    m_tree->terminated.insert(pid);
}

std::vector<std::string> FakeAccessibilityBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& call : m_calls) {
        out.push_back(call.node + " " + call.request);
    }
    return out;
}

std::vector<FakeAccessibilityBackend::Call> FakeAccessibilityBackend::callRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeAccessibilityBackend::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

double FakeAccessibilityBackend::messagingTimeout(std::string_view id) const
{
    std::lock_guard lock(m_mutex);
    const auto* node = m_tree->find(id);
    return node ? node->timeout : 0;
}

std::optional<AXValue> FakeAccessibilityBackend::valueSet(std::string_view id, std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const auto* node = m_tree->find(id);
    if (!node) {
        return std::nullopt;
    }
    const auto it = node->setValues.find(name);
    return it == node->setValues.end() ? std::nullopt : std::optional<AXValue>(it->second);
}

void FakeAccessibilityBackend::setFocusedApplication(std::optional<std::int32_t> pid)
{
    std::lock_guard lock(m_mutex);
    m_focusedApplication = pid;
}

AXResult<std::int32_t> FakeAccessibilityBackend::focusedApplicationPid()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ "desktop", "focusedApplicationPid", QThread::currentThread() });
    if (!m_focusedApplication) {
        return AXError::NoValue;
    }
    return *m_focusedApplication;
}

AXElement FakeAccessibilityBackend::applicationElement(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_tree->apps.find(pid);
    if (it == m_tree->apps.end()) {
        Node ghost;
        ghost.id = "app" + std::to_string(pid);
        ghost.pid = pid;
        ghost.ghost = true;
        ghost.app = m_tree->nodes.size();
        it = m_tree->apps.emplace(pid, m_tree->nodes.size()).first;
        m_tree->byId.emplace(ghost.id, m_tree->nodes.size());
        m_tree->nodes.push_back(std::move(ghost));
    }
    return AXElement(this, it->second + 1);
}

std::optional<AXError> FakeAccessibilityBackend::begin(
    std::size_t index, const std::string& request, const std::string& logText)
{
    auto& node = m_tree->nodes[index];
    m_calls.push_back(Call { node.id, logText, QThread::currentThread() });
    if (m_tree->terminated.contains(node.pid)) {
        return AXError::InvalidElement;
    }
    auto delay = node.delays.find(request);
    if (delay == node.delays.end()) {
        delay = node.delays.find("*");
    }
    if (delay != node.delays.end() && delay->second > 0) {
        const double timeout = node.timeout > 0 ? node.timeout : kDefaultMessagingTimeout;
        if (delay->second > timeout) {
            wait(timeout);
            return AXError::CannotComplete;
        }
        wait(delay->second);
    }
    if (node.ghost) {
        return AXError::CannotComplete;
    }
    if (auto error = takeFailure(node, request)) {
        return *error;
    }
    return takeFailure(node, "*");
}

void FakeAccessibilityBackend::wait(double seconds)
{
    const auto batch = m_batchWaits.find(QThread::currentThread());
    if (batch == m_batchWaits.end()) {
        m_clock.advance(seconds);
    } else {
        batch->second = std::max(batch->second, seconds);
    }
}

namespace {

// Answers for one node of a locked tree.
class Answers
{
public:
    Answers(FakeAccessibilityBackend* backend, fakeax::Tree& tree, std::size_t index)
        : m_backend(backend)
        , m_tree(tree)
        , m_index(index)
        , m_node(tree.nodes[index])
    {
    }

    AXElement handle(std::size_t index) const { return AXElement(m_backend, index + 1); }

    AXResult<AXValue> value(const json& v) const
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
                if (auto entry = value(item); entry.ok()) {
                    list.push_back(std::move(entry).value());
                }
            }
            return AXValue(std::move(list));
        }
        const auto& kind = v.begin().key();
        const auto& inner = v.begin().value();
        if (kind == "point") {
            return AXValue(ScreenPoint { inner[0].get<double>(), inner[1].get<double>() });
        }
        if (kind == "size") {
            return AXValue(AXSize { inner[0].get<double>(), inner[1].get<double>() });
        }
        if (kind == "rect") {
            return AXValue(ScreenRect(
                inner[0].get<double>(), inner[1].get<double>(), inner[2].get<double>(), inner[3].get<double>()));
        }
        if (kind == "range") {
            return AXValue(*rangeFrom(inner));
        }
        if (kind == "element") {
            return AXValue(handle(m_tree.byId.at(inner.get<std::string>())));
        }
        if (kind == "list") {
            return value(inner);
        }
        if (kind == "marker") {
            return AXValue(AXMarker { inner.get<std::string>() });
        }
        if (kind == "url") {
            return AXValue(AXUrl { inner.get<std::string>() });
        }
        return *axErrorFromString(inner.get<std::string>());
    }

    // A derived attribute, or nothing when the node does not have it.
    std::optional<AXResult<AXValue>> derived(std::string_view name) const
    {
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
        if ((name == "AXPosition" || name == "AXSize") && m_node.frame) {
            const auto& f = *m_node.frame;
            return name == "AXPosition" ? AXValue(ScreenPoint { f.minX(), f.minY() })
                                        : AXValue(AXSize { f.width(), f.height() });
        }
        if (name == "AXChildren") {
            AXValue::List children;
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
            if (!m_node.focused) {
                return AXResult<AXValue>(AXError::NoValue);
            }
            return AXValue(handle(m_tree.byId.at(*m_node.focused)));
        }
        if (name == "AXNumberOfCharacters" && m_node.text) {
            return AXValue(static_cast<double>(m_node.text->content.size()));
        }
        if ((name == "AXSelectedTextRange" || name == "AXSelectedText") && m_node.selection) {
            if (name == "AXSelectedTextRange") {
                return AXValue(*m_node.selection);
            }
            const auto& source = m_node.text ? m_node.text->content : m_node.value.value_or(u"");
            if (!validRange(*m_node.selection, source)) {
                return AXResult<AXValue>(AXError::NoValue);
            }
            return AXValue(source.substr(static_cast<std::size_t>(m_node.selection->location),
                static_cast<std::size_t>(m_node.selection->length)));
        }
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

    AXResult<AXValue> attribute(std::string_view name) const
    {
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

    std::vector<std::string> attributeNames() const
    {
        if (m_node.attributeNames) {
            return *m_node.attributeNames;
        }
        static const std::vector<std::string_view> candidates { "AXRole", "AXSubrole", "AXTitle", "AXValue",
            "AXPosition", "AXSize", "AXChildren", "AXParent", "AXWindows", "AXFocusedUIElement", "AXNumberOfCharacters",
            "AXSelectedText", "AXSelectedTextRange", "AXStartTextMarker", "AXEndTextMarker",
            "AXSelectedTextMarkerRange" };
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

    std::vector<std::string> parameterizedNames() const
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

    AXResult<AXValue> parameterized(std::string_view name, const AXValue& parameter) const
    {
        const auto offered = parameterizedNames();
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            return AXError::ParameterizedAttributeUnsupported;
        }
        if (const auto it = m_node.parameterized.find(name); it != m_node.parameterized.end()) {
            return value(it->second);
        }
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
            return AXValue(text.content.substr(
                static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length)));
        }
        if (name == "AXLineForIndex" || name == "AXRangeForLine") {
            const auto n = wholeNumber(parameter);
            const auto layout = layOut(text.content);
            const auto lines = static_cast<std::int64_t>(layout.lineStart.size());
            if (name == "AXLineForIndex") {
                if (!n || *n < 0 || *n > UTF16Text::length(text.content)) {
                    return AXError::IllegalArgument;
                }
                if (*n == UTF16Text::length(text.content)) {
                    return AXValue(static_cast<double>(lines - 1));
                }
                return AXValue(static_cast<double>(layout.line[static_cast<std::size_t>(*n)]));
            }
            if (!n || *n < 0 || *n >= lines) {
                return AXError::IllegalArgument;
            }
            const auto start = layout.lineStart[static_cast<std::size_t>(*n)];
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
        return markers(name, parameter);
    }

private:
    AXResult<AXValue> markers(std::string_view name, const AXValue& parameter) const
    {
        const auto& text = *m_node.text;
        const auto length = UTF16Text::length(text.content);
        const auto own = [&](const std::vector<std::int64_t>& n, std::size_t count) {
            return n.size() == count && n[0] == static_cast<std::int64_t>(m_index)
                && std::all_of(n.begin() + 1, n.end(), [&](std::int64_t v) { return v >= 0 && v <= length; });
        };
        if (name == "AXTextMarkerForPosition" && text.grid) {
            const auto* point = parameter.as<ScreenPoint>();
            if (!point) {
                return AXError::IllegalArgument;
            }
            auto range = rangeForPosition(text, *point);
            if (!range.ok()) {
                return range;
            }
            return AXValue(AXMarker { markerData(m_index, range.value().as<Utf16Range>()->location) });
        }
        if (name == "AXTextMarkerRangeForTextMarkers" || name == "AXTextMarkerRangeForUnorderedTextMarkers") {
            const auto* list = parameter.as<AXValue::List>();
            if (!list || list->size() != 2) {
                return AXError::IllegalArgument;
            }
            const auto a = markerNumbers((*list)[0]);
            const auto b = markerNumbers((*list)[1]);
            if (!own(a, 2) || !own(b, 2)) {
                return AXError::IllegalArgument;
            }
            auto start = a[1];
            auto end = b[1];
            if (start > end) {
                if (name == "AXTextMarkerRangeForTextMarkers") {
                    return AXError::IllegalArgument;
                }
                std::swap(start, end);
            }
            return AXValue(AXMarker { rangeMarkerData(m_index, start, end) });
        }
        if (name == "AXStringForTextMarkerRange") {
            const auto r = markerNumbers(parameter);
            if (!own(r, 3) || r[1] > r[2]) {
                return AXError::IllegalArgument;
            }
            return AXValue(text.content.substr(static_cast<std::size_t>(r[1]), static_cast<std::size_t>(r[2] - r[1])));
        }
        return AXError::NoValue;
    }

    FakeAccessibilityBackend* m_backend;
    fakeax::Tree& m_tree;
    std::size_t m_index;
    const Node& m_node;
};

std::optional<std::size_t> deepestAt(const fakeax::Tree& tree, std::size_t index, ScreenPoint point)
{
    const auto& node = tree.nodes[index];
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        if (auto hit = deepestAt(tree, *it, point)) {
            return hit;
        }
    }
    if (node.parent && node.frame && node.frame->contains(point)) {
        return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> indexOf(const fakeax::Tree& tree, AXNodeId node)
{
    if (node == 0 || node > tree.nodes.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(node - 1);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names) {
        out += (out.empty() ? "" : ",") + name;
    }
    return out;
}

} // namespace

template <typename Result, typename Answer>
Result FakeAccessibilityBackend::respond(
    AXNodeId node, const std::string& request, const std::string& logText, Answer answer)
{
    runHook(node, request);
    std::lock_guard lock(m_mutex);
    const auto index = indexOf(*m_tree, node);
    if (!index) {
        return AXError::InvalidElement;
    }
    if (auto error = begin(*index, request, logText)) {
        return *error;
    }
    return answer(Answers(this, *m_tree, *index), m_tree->nodes[*index]);
}

void FakeAccessibilityBackend::runHook(AXNodeId node, const std::string& request)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        if (m_hooks.empty()) {
            return;
        }
        const auto index = indexOf(*m_tree, node);
        if (!index) {
            return;
        }
        const auto found = m_hooks.find(m_tree->nodes[*index].id + " " + request);
        if (found == m_hooks.end()) {
            return;
        }
        hook = std::move(found->second);
        m_hooks.erase(found);
    }
    hook();
}

AXResult<AXValue> FakeAccessibilityBackend::attribute(AXNodeId node, std::string_view name)
{
    const std::string request(name);
    return respond<AXResult<AXValue>>(
        node, request, request, [&](const Answers& answers, Node&) { return answers.attribute(name); });
}

AXResult<std::vector<AXResult<AXValue>>> FakeAccessibilityBackend::attributes(
    AXNodeId node, const std::vector<std::string>& names)
{
    using Result = AXResult<std::vector<AXResult<AXValue>>>;
    return respond<Result>(node, "attributes", "attributes " + joined(names), [&](const Answers& answers, Node& n) {
        std::vector<AXResult<AXValue>> out;
        for (const auto& name : names) {
            // A scripted failure of one attribute takes its place in the answer.
            if (auto error = takeFailure(n, name)) {
                out.emplace_back(*error);
            } else {
                out.push_back(answers.attribute(name));
            }
        }
        return Result(std::move(out));
    });
}

std::vector<AXResult<std::vector<AXResult<AXValue>>>> FakeAccessibilityBackend::attributesOfEach(
    const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names)
{
    {
        std::lock_guard lock(m_mutex);
        m_batchWaits[QThread::currentThread()] = 0;
    }
    auto out = AccessibilityBackend::attributesOfEach(nodes, names);
    std::lock_guard lock(m_mutex);
    const auto batch = m_batchWaits.find(QThread::currentThread());
    m_clock.advance(batch->second);
    m_batchWaits.erase(batch);
    return out;
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::attributeNames(AXNodeId node)
{
    return respond<AXResult<std::vector<std::string>>>(node, "attributeNames", "attributeNames",
        [](const Answers& answers, Node&) { return answers.attributeNames(); });
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::parameterizedAttributeNames(AXNodeId node)
{
    return respond<AXResult<std::vector<std::string>>>(node, "parameterizedAttributeNames",
        "parameterizedAttributeNames", [](const Answers& answers, Node&) { return answers.parameterizedNames(); });
}

AXResult<AXValue> FakeAccessibilityBackend::parameterizedAttribute(
    AXNodeId node, std::string_view name, const AXValue& parameter)
{
    const std::string request(name);
    return respond<AXResult<AXValue>>(
        node, request, request, [&](const Answers& answers, Node&) { return answers.parameterized(name, parameter); });
}

AXError FakeAccessibilityBackend::setAttribute(AXNodeId node, std::string_view name, const AXValue& value)
{
    const auto request = "set " + std::string(name);
    return respond<AXError>(node, request, request, [&](const Answers&, Node& n) {
        n.setValues.insert_or_assign(std::string(name), value);
        return AXError::Success;
    });
}

AXError FakeAccessibilityBackend::performAction(AXNodeId node, std::string_view action)
{
    const auto request = "action " + std::string(action);
    return respond<AXError>(node, request, request, [&](const Answers&, Node& n) {
        const bool down = action == "AXScrollDownByPage";
        if (!n.scrolls || (!down && action != "AXScrollUpByPage")) {
            return AXError::NotImplemented;
        }
        n.actions.emplace_back(action);
        auto& scrolled = m_tree->nodes[m_tree->byId.at(*n.scrolls)];
        const auto last = scrolled.scrolledChildren.size();
        scrolled.scrolledPages = down ? std::min(scrolled.scrolledPages + 1, last)
                                      : (scrolled.scrolledPages > 0 ? scrolled.scrolledPages - 1 : 0);
        return AXError::Success;
    });
}

AXResult<AXElement> FakeAccessibilityBackend::elementAtPosition(AXNodeId node, ScreenPoint point)
{
    return respond<AXResult<AXElement>>(
        node, "elementAtPosition", "elementAtPosition", [&](const Answers&, Node& n) -> AXResult<AXElement> {
            const auto hit = deepestAt(*m_tree, n.app, point);
            if (!hit) {
                return AXError::NoValue;
            }
            return AXElement(this, *hit + 1);
        });
}

AXResult<std::int32_t> FakeAccessibilityBackend::pid(AXNodeId node)
{
    // Asked of the handle, not of the application: neither delays nor a quit application affect it.
    std::lock_guard lock(m_mutex);
    const auto index = indexOf(*m_tree, node);
    if (!index) {
        return AXError::InvalidElement;
    }
    auto& n = m_tree->nodes[*index];
    m_calls.push_back(Call { n.id, "pid", QThread::currentThread() });
    if (auto error = takeFailure(n, "pid")) {
        return *error;
    }
    return n.pid;
}

void FakeAccessibilityBackend::setMessagingTimeout(AXNodeId node, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (node == 0 || node > m_tree->nodes.size()) {
        return;
    }
    m_tree->nodes[node - 1].timeout = seconds > 0 ? seconds : 0;
}

void FakeAccessibilityBackend::setShownApplications(std::vector<std::int32_t> pids)
{
    std::lock_guard lock(m_mutex);
    m_shownApplications = std::move(pids);
}

AXResult<std::vector<std::int32_t>> FakeAccessibilityBackend::shownApplicationPids()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ "desktop", "shownApplicationPids", QThread::currentThread() });
    return m_shownApplications;
}

} // namespace sayloft
