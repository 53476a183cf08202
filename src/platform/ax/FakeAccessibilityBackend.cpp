#include "FakeAccessibilityBackend.h"

#include "Clock.h"
#include "Json.h"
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

using nlohmann::json;

struct Grid
{
    ScreenPoint origin;
    double charWidth = 0;
    double lineHeight = 0;
};

struct TextModel
{
    std::u16string content;
    std::optional<Grid> grid;
    bool markers = false;
    std::optional<Utf16Range> markerSelection;
};

struct Scripted
{
    AXError error = AXError::Failure;
    int remaining = FakeAccessibilityBackend::kAlways;
};

struct Node
{
    std::string id;
    std::int32_t pid = 0;
    std::size_t app = 0; // index of its application's node
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;
    std::optional<std::u16string> role;
    std::optional<std::u16string> subrole;
    std::optional<std::u16string> title;
    std::optional<std::u16string> value;
    std::optional<ScreenRect> frame;
    std::map<std::string, json, std::less<>> attributes;
    std::map<std::string, json, std::less<>> parameterized;
    std::optional<std::vector<std::string>> attributeNames;
    std::optional<std::vector<std::string>> parameterizedNames;
    std::optional<TextModel> text;
    std::optional<Utf16Range> selection;
    std::optional<std::string> focused;
    std::map<std::string, Scripted, std::less<>> failures;
    std::map<std::string, double, std::less<>> delays;
    double timeout = 0; // 0: never set
    std::map<std::string, AXValue, std::less<>> setValues;
    bool ghost = false; // the element of a process id that no fixture holds
};

const std::set<std::string_view>& nodeKeys()
{
    static const std::set<std::string_view> keys { "id", "pid", "role", "subrole", "title", "value", "frame",
        "children", "attributes", "parameterized", "attributeNames", "parameterizedNames", "text", "selection",
        "focused", "fail", "delay" };
    return keys;
}

const std::set<std::string_view>& valueKinds()
{
    static const std::set<std::string_view> kinds { "point", "size", "rect", "range", "element", "list", "marker",
        "url", "error" };
    return kinds;
}

std::optional<std::vector<double>> numbers(const json& value, std::size_t count)
{
    if (!value.is_array() || value.size() != count) {
        return std::nullopt;
    }
    std::vector<double> out;
    for (const auto& item : value) {
        if (!item.is_number()) {
            return std::nullopt;
        }
        out.push_back(item.get<double>());
    }
    return out;
}

std::optional<Utf16Range> rangeFrom(const json& value)
{
    if (!value.is_array() || value.size() != 2 || !value[1].is_number_integer()) {
        return std::nullopt;
    }
    Utf16Range range;
    if (value[0].is_string() && value[0].get<std::string>() == "notFound") {
        range.location = kNotFound;
    } else if (value[0].is_number_integer()) {
        range.location = value[0].get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    range.length = value[1].get<std::int64_t>();
    return range;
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

// Where each UTF-16 unit of a text sits on its character grid: its line and, counting code
// points, its column. A line ends with its line break.
struct Layout
{
    std::vector<std::int64_t> line;
    std::vector<std::int64_t> column;
    std::vector<std::int64_t> lineStart; // first unit of each line
};

Layout layOut(const std::u16string& text)
{
    Layout layout;
    layout.lineStart.push_back(0);
    std::int64_t line = 0;
    std::int64_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lowSurrogate
            = i > 0 && text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        if (lowSurrogate) {
            layout.line.push_back(layout.line.back());
            layout.column.push_back(layout.column.back());
            continue;
        }
        layout.line.push_back(line);
        layout.column.push_back(column);
        ++column;
        if (text[i] == u'\n') {
            ++line;
            column = 0;
            layout.lineStart.push_back(static_cast<std::int64_t>(i) + 1);
        }
    }
    return layout;
}

ScreenRect cell(const Grid& grid, std::int64_t line, std::int64_t column, double width)
{
    return ScreenRect(grid.origin.x + static_cast<double>(column) * grid.charWidth,
        grid.origin.y + static_cast<double>(line) * grid.lineHeight, width, grid.lineHeight);
}

std::int64_t unitLength(const std::u16string& text, std::size_t i)
{
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
        && text[i + 1] <= 0xDFFF;
    return pair ? 2 : 1;
}

bool validRange(const Utf16Range& r, const std::u16string& text)
{
    return r.location >= 0 && r.length >= 0 && r.location <= UTF16Text::length(text)
        && r.length <= UTF16Text::length(text) - r.location;
}

std::optional<std::int64_t> wholeNumber(const AXValue& value)
{
    const auto* number = value.as<double>();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

AXResult<AXValue> rangeForPosition(const TextModel& text, ScreenPoint point)
{
    const auto& grid = *text.grid;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return AXError::IllegalArgument;
    }
    const auto layout = layOut(text.content);
    const auto lines = static_cast<std::int64_t>(layout.lineStart.size());
    const auto row = std::clamp(static_cast<std::int64_t>(std::floor((point.y - grid.origin.y) / grid.lineHeight)),
        std::int64_t { 0 }, lines - 1);
    const auto column = std::max(
        std::int64_t { 0 }, static_cast<std::int64_t>(std::floor((point.x - grid.origin.x) / grid.charWidth)));
    const auto start = layout.lineStart[static_cast<std::size_t>(row)];
    std::optional<std::int64_t> last;
    for (auto i = start; i < UTF16Text::length(text.content) && layout.line[static_cast<std::size_t>(i)] == row;
         i += unitLength(text.content, static_cast<std::size_t>(i))) {
        if (layout.column[static_cast<std::size_t>(i)] == column) {
            return AXValue(Utf16Range { i, unitLength(text.content, static_cast<std::size_t>(i)) });
        }
        last = i;
    }
    if (last) {
        return AXValue(Utf16Range { *last, unitLength(text.content, static_cast<std::size_t>(*last)) });
    }
    return AXValue(Utf16Range { start, 0 });
}

AXResult<AXValue> boundsForRange(const TextModel& text, const Utf16Range& range)
{
    const auto& grid = *text.grid;
    const auto& content = text.content;
    if (!validRange(range, content)) {
        return AXError::IllegalArgument;
    }
    const auto layout = layOut(content);
    if (range.length == 0) {
        const auto at = static_cast<std::size_t>(range.location);
        if (at < content.size()) {
            return AXValue(cell(grid, layout.line[at], layout.column[at], 0));
        }
        if (content.empty()) {
            return AXValue(cell(grid, 0, 0, 0));
        }
        const auto lastUnit = content.size() - 1;
        if (content.back() == u'\n') {
            return AXValue(cell(grid, layout.line[lastUnit] + 1, 0, 0));
        }
        return AXValue(cell(grid, layout.line[lastUnit], layout.column[lastUnit] + 1, 0));
    }
    std::optional<ScreenRect> bounds;
    for (auto i = range.location; i < range.end(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        const auto r = cell(grid, layout.line[at], layout.column[at], grid.charWidth);
        bounds = bounds ? bounds->united(r) : r;
    }
    return AXValue(*bounds);
}

} // namespace

struct FakeAccessibilityBackend::Tree
{
    std::vector<Node> nodes; // an AXNodeId is an index + 1
    std::map<std::string, std::size_t, std::less<>> byId;
    std::map<std::int32_t, std::size_t> apps;
    std::set<std::int32_t> terminated;
    std::vector<Call> calls;

    const Node* find(std::string_view id) const
    {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &nodes[it->second];
    }
    Node* find(std::string_view id)
    {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &nodes[it->second];
    }
};

namespace {

// Reading a fixture into new nodes appended after the existing ones.
class FixtureReader
{
public:
    FixtureReader(const FakeAccessibilityBackend::Tree& tree)
        : m_tree(tree)
    {
    }

    std::optional<std::string> read(const json& root)
    {
        if (!root.is_object() || !root.contains("applications") || !root["applications"].is_array()) {
            return "ax fixture: expected an object with an \"applications\" array";
        }
        for (const auto& app : root["applications"]) {
            if (!app.is_object() || !app.contains("pid") || !app["pid"].is_number_integer()) {
                return "ax fixture: every application needs an integer \"pid\"";
            }
            const auto pid = app["pid"].get<std::int32_t>();
            if (m_tree.apps.contains(pid) || m_apps.contains(pid)) {
                return "ax fixture: process id " + std::to_string(pid) + " appears twice";
            }
            const auto index = m_tree.nodes.size() + m_nodes.size();
            m_apps[pid] = index;
            if (auto error = readNode(app, std::nullopt, index, pid, "app" + std::to_string(pid))) {
                return error;
            }
        }
        return checkReferences();
    }

    std::vector<Node>& nodes() { return m_nodes; }
    std::map<std::string, std::size_t>& ids() { return m_ids; }
    std::map<std::int32_t, std::size_t>& apps() { return m_apps; }

private:
    std::optional<std::string> readNode(const json& object, std::optional<std::size_t> parent, std::size_t app,
        std::int32_t pid, std::string fallbackId)
    {
        if (!object.is_object()) {
            return "ax fixture: a node under '" + fallbackId + "' is not an object";
        }
        Node node;
        node.id = Json::string(object, "id").value_or(fallbackId);
        const auto where = "ax fixture: node '" + node.id + "': ";
        for (const auto& [key, value] : object.items()) {
            if (!nodeKeys().contains(key)) {
                return where + "unknown key \"" + key + "\"";
            }
        }
        if (m_ids.contains(node.id) || m_tree.byId.contains(node.id)) {
            return where + "id appears twice";
        }
        node.pid
            = Json::integer(object, "pid").has_value() ? static_cast<std::int32_t>(*Json::integer(object, "pid")) : pid;
        node.app = app;
        node.parent = parent;
        for (const auto* key : { "role", "subrole", "title", "value" }) {
            if (object.contains(key) && !object[key].is_string()) {
                return where + "\"" + key + "\" must be a string";
            }
        }
        node.role = Json::u16string(object, "role");
        if (!parent && !node.role) {
            node.role = u"AXApplication";
        }
        node.subrole = Json::u16string(object, "subrole");
        node.title = Json::u16string(object, "title");
        node.value = Json::u16string(object, "value");
        if (object.contains("frame")) {
            const auto f = numbers(object["frame"], 4);
            if (!f) {
                return where + "\"frame\" must be [x, y, width, height]";
            }
            node.frame = ScreenRect((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
        }
        if (auto error = readMaps(object, node, where)) {
            return error;
        }
        if (auto error = readText(object, node, where)) {
            return error;
        }
        const auto index = m_tree.nodes.size() + m_nodes.size();
        m_ids[node.id] = index;
        m_nodes.push_back(node);
        if (object.contains("children")) {
            if (!object["children"].is_array()) {
                return where + "\"children\" must be an array";
            }
            std::size_t position = 0;
            for (const auto& child : object["children"]) {
                const auto childIndex = m_tree.nodes.size() + m_nodes.size();
                m_nodes[index - m_tree.nodes.size()].children.push_back(childIndex);
                const auto childId = m_nodes[index - m_tree.nodes.size()].id + "/" + std::to_string(position++);
                if (auto error = readNode(child, index, app, node.pid, childId)) {
                    return error;
                }
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> readMaps(const json& object, Node& node, const std::string& where)
    {
        for (const auto* key : { "attributes", "parameterized" }) {
            if (!object.contains(key)) {
                continue;
            }
            if (!object[key].is_object()) {
                return where + "\"" + key + "\" must be an object";
            }
            auto& target = std::string_view(key) == "attributes" ? node.attributes : node.parameterized;
            for (const auto& [name, value] : object[key].items()) {
                if (auto error = checkValue(value)) {
                    return where + name + ": " + *error;
                }
                target[name] = value;
            }
        }
        for (const auto* key : { "attributeNames", "parameterizedNames" }) {
            if (!object.contains(key)) {
                continue;
            }
            std::vector<std::string> names;
            for (const auto& name : object[key]) {
                if (!name.is_string()) {
                    return where + "\"" + key + "\" must be an array of strings";
                }
                names.push_back(name.get<std::string>());
            }
            (std::string_view(key) == "attributeNames" ? node.attributeNames : node.parameterizedNames) = names;
        }
        if (object.contains("fail")) {
            if (!object["fail"].is_object()) {
                return where + "\"fail\" must be an object";
            }
            for (const auto& [request, spec] : object["fail"].items()) {
                Scripted scripted;
                const auto name = spec.is_string() ? std::optional<std::string>(spec.get<std::string>())
                                                   : Json::string(spec, "error");
                const auto error = name ? axErrorFromString(*name) : std::nullopt;
                if (!error || *error == AXError::Success) {
                    return where + "fail \"" + request + "\": unknown error";
                }
                scripted.error = *error;
                if (spec.is_object() && spec.contains("times")) {
                    const auto times = Json::integer(spec, "times");
                    if (!times || *times < 1) {
                        return where + "fail \"" + request + "\": \"times\" must be a positive integer";
                    }
                    scripted.remaining = static_cast<int>(*times);
                }
                node.failures[request] = scripted;
            }
        }
        if (object.contains("delay")) {
            if (!object["delay"].is_object()) {
                return where + "\"delay\" must be an object";
            }
            for (const auto& [request, seconds] : object["delay"].items()) {
                if (!seconds.is_number() || !std::isfinite(seconds.get<double>()) || seconds.get<double>() < 0) {
                    return where + "delay \"" + request + "\" must be a number of seconds";
                }
                node.delays[request] = seconds.get<double>();
            }
        }
        if (object.contains("focused")) {
            if (!object["focused"].is_string()) {
                return where + "\"focused\" must be an id";
            }
            node.focused = object["focused"].get<std::string>();
            m_references.push_back(*node.focused);
        }
        if (object.contains("selection")) {
            node.selection = rangeFrom(object["selection"]);
            if (!node.selection) {
                return where + "\"selection\" must be [location, length]";
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> readText(const json& object, Node& node, const std::string& where)
    {
        if (!object.contains("text")) {
            return std::nullopt;
        }
        const auto& text = object["text"];
        if (!text.is_object()) {
            return where + "\"text\" must be an object";
        }
        TextModel model;
        if (text.contains("content") && !text["content"].is_string()) {
            return where + "text \"content\" must be a string";
        }
        model.content = Json::u16string(text, "content").value_or(node.value.value_or(u""));
        if (text.contains("grid")) {
            const auto& grid = text["grid"];
            Grid g;
            if (node.frame) {
                g.origin = { node.frame->minX(), node.frame->minY() };
            }
            if (grid.contains("origin")) {
                const auto origin = numbers(grid["origin"], 2);
                if (!origin) {
                    return where + "grid \"origin\" must be [x, y]";
                }
                g.origin = { (*origin)[0], (*origin)[1] };
            }
            g.charWidth = Json::number(grid, "charWidth").value_or(0);
            g.lineHeight = Json::number(grid, "lineHeight").value_or(0);
            if (g.charWidth <= 0 || g.lineHeight <= 0) {
                return where + "grid needs a positive \"charWidth\" and \"lineHeight\"";
            }
            model.grid = g;
        }
        model.markers = Json::boolean(text, "markers").value_or(false);
        if (text.contains("markerSelection")) {
            model.markerSelection = rangeFrom(text["markerSelection"]);
            if (!model.markerSelection || !validRange(*model.markerSelection, model.content)) {
                return where + "text \"markerSelection\" must be a range inside the content";
            }
        }
        node.text = model;
        return std::nullopt;
    }

    std::optional<std::string> checkValue(const json& value)
    {
        if (value.is_null() || value.is_string() || value.is_number() || value.is_boolean()) {
            return std::nullopt;
        }
        if (value.is_array()) {
            for (const auto& item : value) {
                if (auto error = checkValue(item)) {
                    return error;
                }
            }
            return std::nullopt;
        }
        if (!value.is_object() || value.size() != 1 || !valueKinds().contains(value.begin().key())) {
            return "a value must be a string, number, boolean, null, array or one of {\"point\"}, {\"size\"}, "
                   "{\"rect\"}, {\"range\"}, {\"element\"}, {\"list\"}, {\"marker\"}, {\"url\"}, {\"error\"}";
        }
        const auto& kind = value.begin().key();
        const auto& inner = value.begin().value();
        const bool fine = (kind == "point" && numbers(inner, 2)) || (kind == "size" && numbers(inner, 2))
            || (kind == "rect" && numbers(inner, 4)) || (kind == "range" && rangeFrom(inner))
            || ((kind == "element" || kind == "marker" || kind == "url") && inner.is_string())
            || (kind == "error" && inner.is_string() && axErrorFromString(inner.get<std::string>()))
            || (kind == "list" && inner.is_array());
        if (!fine) {
            return "malformed {\"" + kind + "\"} value";
        }
        if (kind == "element") {
            m_references.push_back(inner.get<std::string>());
        }
        if (kind == "list") {
            return checkValue(inner);
        }
        return std::nullopt;
    }

    std::optional<std::string> checkReferences() const
    {
        for (const auto& id : m_references) {
            if (!m_ids.contains(id) && !m_tree.byId.contains(id)) {
                return "ax fixture: unknown element id '" + id + "'";
            }
        }
        return std::nullopt;
    }

    const FakeAccessibilityBackend::Tree& m_tree;
    std::vector<Node> m_nodes;
    std::map<std::string, std::size_t> m_ids;
    std::map<std::int32_t, std::size_t> m_apps;
    std::vector<std::string> m_references;
};

} // namespace

FakeAccessibilityBackend::FakeAccessibilityBackend(ManualClock& clock)
    : m_clock(clock)
    , m_tree(std::make_unique<Tree>())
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
    const auto root = Json::parse(text);
    if (!root) {
        return std::string("ax fixture: not valid JSON");
    }
    std::lock_guard lock(m_mutex);
    FixtureReader reader(*m_tree);
    if (auto error = reader.read(*root)) {
        return error;
    }
    for (auto& node : reader.nodes()) {
        m_tree->nodes.push_back(std::move(node));
    }
    m_tree->byId.insert(reader.ids().begin(), reader.ids().end());
    m_tree->apps.insert(reader.apps().begin(), reader.apps().end());
    return std::nullopt;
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

void FakeAccessibilityBackend::terminate(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    m_tree->terminated.insert(pid);
}

std::vector<std::string> FakeAccessibilityBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& call : m_tree->calls) {
        out.push_back(call.node + " " + call.request);
    }
    return out;
}

std::vector<FakeAccessibilityBackend::Call> FakeAccessibilityBackend::callRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_tree->calls;
}

void FakeAccessibilityBackend::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_tree->calls.clear();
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
    m_tree->calls.push_back(Call { node.id, logText, QThread::currentThread() });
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
            m_clock.advance(timeout);
            return AXError::CannotComplete;
        }
        m_clock.advance(delay->second);
    }
    if (node.ghost) {
        return AXError::CannotComplete;
    }
    auto failure = node.failures.find(request);
    if (failure == node.failures.end()) {
        failure = node.failures.find("*");
    }
    if (failure != node.failures.end() && failure->second.remaining != 0) {
        if (failure->second.remaining > 0) {
            --failure->second.remaining;
        }
        return failure->second.error;
    }
    return std::nullopt;
}

namespace {

// Answers for one node of a locked tree.
class Answers
{
public:
    Answers(FakeAccessibilityBackend* backend, FakeAccessibilityBackend::Tree& tree, std::size_t index)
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
    FakeAccessibilityBackend::Tree& m_tree;
    std::size_t m_index;
    const Node& m_node;
};

std::optional<std::size_t> deepestAt(const FakeAccessibilityBackend::Tree& tree, std::size_t index, ScreenPoint point)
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

std::optional<std::size_t> indexOf(const FakeAccessibilityBackend::Tree& tree, AXNodeId node)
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

AXResult<AXValue> FakeAccessibilityBackend::attribute(AXNodeId node, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    const std::string request(name);
    if (auto error = begin(index, request, request)) {
        return *error;
    }
    return Answers(this, *m_tree, index).attribute(name);
}

AXResult<std::vector<AXResult<AXValue>>> FakeAccessibilityBackend::attributes(
    AXNodeId node, const std::vector<std::string>& names)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    if (auto error = begin(index, "attributes", "attributes " + joined(names))) {
        return *error;
    }
    std::vector<AXResult<AXValue>> out;
    auto& failures = m_tree->nodes[index].failures;
    for (const auto& name : names) {
        if (auto failure = failures.find(name); failure != failures.end() && failure->second.remaining != 0) {
            if (failure->second.remaining > 0) {
                --failure->second.remaining;
            }
            out.emplace_back(failure->second.error);
            continue;
        }
        out.push_back(Answers(this, *m_tree, index).attribute(name));
    }
    return out;
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::attributeNames(AXNodeId node)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    if (auto error = begin(index, "attributeNames", "attributeNames")) {
        return *error;
    }
    return Answers(this, *m_tree, index).attributeNames();
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::parameterizedAttributeNames(AXNodeId node)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    if (auto error = begin(index, "parameterizedAttributeNames", "parameterizedAttributeNames")) {
        return *error;
    }
    return Answers(this, *m_tree, index).parameterizedNames();
}

AXResult<AXValue> FakeAccessibilityBackend::parameterizedAttribute(
    AXNodeId node, std::string_view name, const AXValue& parameter)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    const std::string request(name);
    if (auto error = begin(index, request, request)) {
        return *error;
    }
    return Answers(this, *m_tree, index).parameterized(name, parameter);
}

AXError FakeAccessibilityBackend::setAttribute(AXNodeId node, std::string_view name, const AXValue& value)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    const auto request = "set " + std::string(name);
    if (auto error = begin(index, request, request)) {
        return *error;
    }
    m_tree->nodes[index].setValues.insert_or_assign(std::string(name), value);
    return AXError::Success;
}

AXResult<AXElement> FakeAccessibilityBackend::elementAtPosition(AXNodeId node, ScreenPoint point)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    if (auto error = begin(index, "elementAtPosition", "elementAtPosition")) {
        return *error;
    }
    const auto hit = deepestAt(*m_tree, m_tree->nodes[index].app, point);
    if (!hit) {
        return AXError::NoValue;
    }
    return AXElement(this, *hit + 1);
}

AXResult<std::int32_t> FakeAccessibilityBackend::pid(AXNodeId node)
{
    std::lock_guard lock(m_mutex);
    const auto found = indexOf(*m_tree, node);
    if (!found) {
        return AXError::InvalidElement;
    }
    const auto index = *found;
    auto& n = m_tree->nodes[index];
    m_tree->calls.push_back(Call { n.id, "pid", QThread::currentThread() });
    if (auto failure = n.failures.find("pid"); failure != n.failures.end() && failure->second.remaining != 0) {
        if (failure->second.remaining > 0) {
            --failure->second.remaining;
        }
        return failure->second.error;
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

} // namespace sayloft
