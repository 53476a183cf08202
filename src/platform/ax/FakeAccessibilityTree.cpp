/*
 * Reads JSON fixtures into one flat vector of nodes that refer to their parent, children and
 * application root by index, and hit-tests that tree for the deepest node under a point.
 * FixtureReader checks a whole fixture into its own buffers, numbering each new node after every
 * node already in the tree. It also gathers the element ids the fixture refers to, and checks them
 * only once all nodes are read. loadFixture appends those buffers only when the read succeeds, so
 * a malformed fixture leaves the tree as it was. rangeFrom and validRange parse and bound-check
 * the UTF-16 ranges used for selections.
 */
#include "FakeAccessibilityTree.h"

#include "Json.h"

#include <cmath>

namespace sayloft::fakeax {

using nlohmann::json;

namespace {

// The keys a node object may carry; readNode rejects any other key, so a misspelt key fails the
// load instead of being ignored.
const std::set<std::string_view>& nodeKeys()
{
    static const std::set<std::string_view> keys { "id", "pid", "role", "subrole", "title", "value", "frame",
        "children", "attributes", "parameterized", "attributeNames", "parameterizedNames", "text", "selection",
        "focused", "fail", "delay", "scrolledChildren", "scrolls", "hiddenUntilShown" };
    return keys;
}

// The single key of a tagged value object as checkValue accepts it, e.g. {"rect": [0, 0, 10, 20]}.
const std::set<std::string_view>& valueKinds()
{
    static const std::set<std::string_view> kinds { "point", "size", "rect", "range", "element", "list", "marker",
        "url", "error" };
    return kinds;
}

// An array of exactly `count` numbers, read as doubles; integers are accepted. Gives nothing for a
// non-array, another size or any non-number item.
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

} // namespace

// Parses [location, length], where location may be the string "notFound" for kNotFound; both must
// otherwise be integers, so [1.5, 2] fails. The sign of the length is not checked here.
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

// True when the range lies inside the text, measured in UTF-16 units. Because location is at most
// the length, subtracting it cannot go negative. Testing length against length minus location also
// avoids the overflow that location plus length could hit. With a text of 5 units, [3, 2] and [5,
// 0] pass and [3, 3] fails.
bool validRange(const Utf16Range& r, const std::u16string& text)
{
    return r.location >= 0 && r.length >= 0 && r.location <= UTF16Text::length(text)
        && r.length <= UTF16Text::length(text) - r.location;
}

namespace {

// Reading a fixture into new nodes appended after the existing ones.
class FixtureReader
{
public:
    // Keeps a read-only view of the tree only to check ids and process ids against nodes already
    // loaded, and to number new nodes after them.
    FixtureReader(const Tree& tree)
        : m_tree(tree)
    {
    }

    // Gives the first error met, so reading stops at the first bad application or node. An
    // application without an "id" is called "app<pid>", e.g. "app42".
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
            // A process id clashes if it is already in the tree or earlier in this same fixture.
            if (m_tree.apps.contains(pid) || m_apps.contains(pid)) {
                return "ax fixture: process id " + std::to_string(pid) + " appears twice";
            }
            // This is the index the application's own node will get, because readNode pushes a
            // node before any of its descendants.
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
    // Reads one node, then its children depth first, then its scrolled pages. A child without an
    // "id" is called "<parent id>/<position>", e.g. "app42/0/1". `app` is the index of the
    // application root, and `pid` is inherited unless the node gives its own.
    std::optional<std::string> readNode(const json& object, std::optional<std::size_t> parent, std::size_t app,
        std::int32_t pid, std::string fallbackId)
    {
        if (!object.is_object()) {
            return "ax fixture: a node under '" + fallbackId + "' is not an object";
        }
        Node node;
        node.id = Json::string(object, "id").value_or(fallbackId);
        const auto where = "ax fixture: node '" + node.id + "': ";
        // Unknown keys are rejected before any other check, so they are reported first.
        for (const auto& [key, value] : object.items()) {
            if (!nodeKeys().contains(key)) {
                return where + "unknown key \"" + key + "\"";
            }
        }
        if (m_ids.contains(node.id) || m_tree.byId.contains(node.id)) {
            return where + "id appears twice";
        }
        if (object.contains("pid") && !object["pid"].is_number_integer()) {
            return where + "\"pid\" must be an integer";
        }
        // A node's own "pid" overrides the inherited one, and its children inherit this value
        // through node.pid.
        node.pid = object.contains("pid") ? object["pid"].get<std::int32_t>() : pid;
        node.app = app;
        node.parent = parent;
        for (const auto* key : { "role", "subrole", "title", "value" }) {
            if (object.contains(key) && !object[key].is_string()) {
                return where + "\"" + key + "\" must be a string";
            }
        }
        node.role = Json::u16string(object, "role");
        // Only a root without a role becomes AXApplication; a child without a role keeps none.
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
        // Indexes are absolute: the tree's size plus the nodes read so far. For example, with 10
        // nodes loaded and 3 read, this node is 13.
        const auto index = m_tree.nodes.size() + m_nodes.size();
        m_ids[node.id] = index;
        // The node is pushed before its children are read, and the recursion keeps pushing. The
        // parent is therefore reached through m_nodes[index - m_tree.nodes.size()] each time,
        // never through a reference held across a call, since push_back may reallocate.
        m_nodes.push_back(node);
        if (object.contains("children")) {
            if (!object["children"].is_array()) {
                return where + "\"children\" must be an array";
            }
            std::size_t position = 0;
            for (const auto& child : object["children"]) {
                const auto childIndex = m_tree.nodes.size() + m_nodes.size();
                // The child's index is recorded before the child is read; it is the next node to
                // be pushed, because readNode pushes its own node first.
                m_nodes[index - m_tree.nodes.size()].children.push_back(childIndex);
                const auto childId = m_nodes[index - m_tree.nodes.size()].id + "/" + std::to_string(position++);
                if (auto error = readNode(child, index, app, node.pid, childId)) {
                    return error;
                }
            }
        }
        // Scrolled pages are read after all ordinary descendants, so their nodes get the highest
        // indexes of this subtree.
        return readScrolledChildren(object, index, app, node.pid, where);
    }

    // Each page a list of nodes, or of the ids of nodes already read (a paragraph still on screen
    // after the scroll); every node read here is a child of the scrolled element.
    std::optional<std::string> readScrolledChildren(
        const json& object, std::size_t index, std::size_t app, std::int32_t pid, const std::string& where)
    {
        // Nodes read here take this node as parent but are not added to its children. They are
        // reached only through scrolledChildren.
        if (!object.contains("scrolledChildren")) {
            return std::nullopt;
        }
        const auto& pages = object["scrolledChildren"];
        if (!pages.is_array()) {
            return where + "\"scrolledChildren\" must be an array of arrays";
        }
        for (std::size_t page = 0; page < pages.size(); ++page) {
            if (!pages[page].is_array()) {
                return where + "\"scrolledChildren\" must be an array of arrays";
            }
            std::vector<std::string> ids;
            for (std::size_t position = 0; position < pages[page].size(); ++position) {
                const auto& child = pages[page][position];
                // A string names a node that is already on screen. It is checked later by
                // checkReferences, so it may name a node read later in this fixture or one from an
                // earlier fixture.
                if (child.is_string()) {
                    ids.push_back(child.get<std::string>());
                    m_references.push_back(ids.back());
                    continue;
                }
                // Taken afresh each pass and used only before readNode, which may reallocate
                // m_nodes.
                const auto& scrolled = m_nodes[index - m_tree.nodes.size()];
                // Pages are numbered from 1, e.g. "list/page1/0" for the first node of the first
                // page.
                const auto childId = scrolled.id + "/page" + std::to_string(page + 1) + "/" + std::to_string(position);
                const auto childIndex = m_tree.nodes.size() + m_nodes.size();
                if (auto error = readNode(child, index, app, pid, childId)) {
                    return error;
                }
                // The node at childIndex is the one just read, so its own id, or the fallback id,
                // is recorded.
                ids.push_back(m_nodes[childIndex - m_tree.nodes.size()].id);
            }
            // Each page is stored in order as a list of ids, not of indexes.
            m_nodes[index - m_tree.nodes.size()].scrolledChildren.push_back(std::move(ids));
        }
        return std::nullopt;
    }

    // Fills the node's attribute maps, name lists, scripted failures and delays, focus and scroll
    // references, hiddenUntilShown and selection, giving the first error met.
    std::optional<std::string> readMaps(const json& object, Node& node, const std::string& where)
    {
        for (const auto* key : { "attributes", "parameterized" }) {
            if (!object.contains(key)) {
                continue;
            }
            if (!object[key].is_object()) {
                return where + "\"" + key + "\" must be an object";
            }
            // One loop serves both maps; the key picks which map of the node is filled.
            auto& target = std::string_view(key) == "attributes" ? node.attributes : node.parameterized;
            for (const auto& [name, value] : object[key].items()) {
                // checkValue only validates, and records element references; the value is stored
                // as its raw JSON.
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
            // The list is built apart and assigned whole, so a bad entry leaves the node's list
            // untouched before the error is returned.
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
                // A failure is either an error name, e.g. "CannotComplete", or an object {"error":
                // ..., "times": n}.
                const auto name = spec.is_string() ? std::optional<std::string>(spec.get<std::string>())
                                                   : Json::string(spec, "error");
                const auto error = name ? axErrorFromString(*name) : std::nullopt;
                // An unknown name or Success is rejected, since a scripted failure must fail.
                if (!error || *error == AXError::Success) {
                    return where + "fail \"" + request + "\": unknown error";
                }
                scripted.error = *error;
                // Without "times", remaining keeps the default value of Scripted; when given, it
                // must be at least 1.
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
                // A delay must be a finite, non-negative number of seconds, e.g. 0.5; NaN,
                // infinity and negative numbers are rejected.
                if (!seconds.is_number() || !std::isfinite(seconds.get<double>()) || seconds.get<double>() < 0) {
                    return where + "delay \"" + request + "\" must be a number of seconds";
                }
                node.delays[request] = seconds.get<double>();
            }
        }
        // "focused" and "scrolls" are ids, checked only at the end, after every node is read.
        if (object.contains("focused")) {
            if (!object["focused"].is_string()) {
                return where + "\"focused\" must be an id";
            }
            node.focused = object["focused"].get<std::string>();
            m_references.push_back(*node.focused);
        }
        if (object.contains("scrolls")) {
            if (!object["scrolls"].is_string()) {
                return where + "\"scrolls\" must be an id";
            }
            node.scrolls = object["scrolls"].get<std::string>();
            m_references.push_back(*node.scrolls);
        }
        if (object.contains("hiddenUntilShown")) {
            if (!object["hiddenUntilShown"].is_boolean()) {
                return where + "\"hiddenUntilShown\" must be true or false";
            }
            node.hiddenUntilShown = object["hiddenUntilShown"].get<bool>();
        }
        // Only the form of the selection is checked here; unlike markerSelection, it is not
        // bounded by any text.
        if (object.contains("selection")) {
            node.selection = rangeFrom(object["selection"]);
            if (!node.selection) {
                return where + "\"selection\" must be [location, length]";
            }
        }
        return std::nullopt;
    }

    // Builds the text model. The grid gives a layout of the characters: origin, line starts, cell
    // size and wrap.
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
        // Without "content", the text is the node's "value", which is read before this, or else
        // empty. For example, value "abc" gives the content "abc".
        model.content = Json::u16string(text, "content").value_or(node.value.value_or(u""));
        if (text.contains("grid")) {
            const auto& grid = text["grid"];
            Grid g;
            // The grid origin defaults to the top-left of the frame, which is also read before
            // this; an explicit "origin" overrides it.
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
            // "lines" lists one [x, y] start point per line.
            if (grid.contains("lines")) {
                if (!grid["lines"].is_array()) {
                    return where + "grid \"lines\" must be a list of [x, y]";
                }
                for (const auto& line : grid["lines"]) {
                    const auto at = numbers(line, 2);
                    if (!at) {
                        return where + "grid \"lines\" must be a list of [x, y]";
                    }
                    g.lines.push_back({ (*at)[0], (*at)[1] });
                }
            }
            // A missing charWidth or lineHeight counts as 0, so both must be given and be
            // positive.
            g.charWidth = Json::number(grid, "charWidth").value_or(0);
            g.lineHeight = Json::number(grid, "lineHeight").value_or(0);
            if (g.charWidth <= 0 || g.lineHeight <= 0) {
                return where + "grid needs a positive \"charWidth\" and \"lineHeight\"";
            }
            // The wrap is truncated to whole cells, e.g. 2.7 becomes 2; 0 means no wrap.
            g.wrap = static_cast<std::int64_t>(Json::number(grid, "wrap").value_or(0));
            if (g.wrap < 0) {
                return where + "grid \"wrap\" must be a number of cells, 0 for none";
            }
            model.grid = g;
        }
        // Markers are off unless "markers" is true.
        model.markers = Json::boolean(text, "markers").value_or(false);
        if (text.contains("markerSelection")) {
            model.markerSelection = rangeFrom(text["markerSelection"]);
            // Unlike the node's selection, a marker selection must fit inside the content.
            if (!model.markerSelection || !validRange(*model.markerSelection, model.content)) {
                return where + "text \"markerSelection\" must be a range inside the content";
            }
        }
        node.text = model;
        return std::nullopt;
    }

    // Recursively checks an attribute value. Plain JSON scalars and null pass, arrays are checked
    // item by item, and any object must be a tagged value with exactly one known key.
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
        // "marker" and "url" need only a string, while "error" must name an error that
        // axErrorFromString knows. A "list" only needs an array here; its items are checked by the
        // recursive call below.
        const bool fine = (kind == "point" && numbers(inner, 2)) || (kind == "size" && numbers(inner, 2))
            || (kind == "rect" && numbers(inner, 4)) || (kind == "range" && rangeFrom(inner))
            || ((kind == "element" || kind == "marker" || kind == "url") && inner.is_string())
            || (kind == "error" && inner.is_string() && axErrorFromString(inner.get<std::string>()))
            || (kind == "list" && inner.is_array());
        if (!fine) {
            return "malformed {\"" + kind + "\"} value";
        }
        // Only "element" values are recorded as references to check; marker and url strings are
        // not.
        if (kind == "element") {
            m_references.push_back(inner.get<std::string>());
        }
        if (kind == "list") {
            return checkValue(inner);
        }
        return std::nullopt;
    }

    // Runs once the whole fixture is read, so a reference may point forward in the same fixture or
    // to a fixture loaded before. It reports the first unknown id.
    std::optional<std::string> checkReferences() const
    {
        for (const auto& id : m_references) {
            if (!m_ids.contains(id) && !m_tree.byId.contains(id)) {
                return "ax fixture: unknown element id '" + id + "'";
            }
        }
        return std::nullopt;
    }

    const Tree& m_tree;
    // Nodes read so far; the node at position i will have index m_tree.nodes.size() + i.
    std::vector<Node> m_nodes;
    // Ids mapped to absolute indexes, for the nodes of this fixture only.
    std::map<std::string, std::size_t> m_ids;
    // Process ids mapped to the absolute index of their application's root node.
    std::map<std::int32_t, std::size_t> m_apps;
    // Every id the fixture refers to (focused, scrolls, element values, scrolled pages), checked
    // by checkReferences.
    std::vector<std::string> m_references;
};

} // namespace

// Depth-first hit test. Children are tried last to first, so where sibling frames overlap, the
// later sibling wins. For example, with A at [0,0,100,100] and B at [50,50,100,100], the point
// (60,60) hits B. A child is searched even when its parent's frame misses the point. A node
// answers for itself only if no descendant does, its frame contains the point, and it has a
// parent, so an application root never answers.
std::optional<std::size_t> deepestAt(const Tree& tree, std::size_t index, ScreenPoint point)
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

// Merges only after a successful read, so on error the tree is unchanged. The stored indexes are
// already absolute, so nodes are appended as they are; duplicate ids and process ids were rejected
// during the read.
std::optional<std::string> loadFixture(Tree& tree, const json& root)
{
    FixtureReader reader(tree);
    if (auto error = reader.read(root)) {
        return error;
    }
    for (auto& node : reader.nodes()) {
        tree.nodes.push_back(std::move(node));
    }
    tree.byId.insert(reader.ids().begin(), reader.ids().end());
    tree.apps.insert(reader.apps().begin(), reader.apps().end());
    return std::nullopt;
}

} // namespace sayloft::fakeax
