#pragma once

#include "AXError.h"
#include "AXValue.h"
#include "Geometry.h"
#include "UTF16Text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The in-memory applications behind FakeAccessibilityBackend, and the reading of its JSON
// fixtures (see tests/fixtures/ax/README.md). Not thread-safe: the backend guards it.
namespace sayloft::fakeax {

struct Grid
{
    ScreenPoint origin;
    double charWidth = 0;
    double lineHeight = 0;
    // Where each line begins, when lines are not evenly spaced (paragraph gaps, indents); the lines
    // past the list follow the last one listed a line's height apart.
    std::vector<ScreenPoint> lines;
    // Character boxes only: a line longer than this many cells goes on under its start, a line's
    // height lower for each (0: never), as a view that wraps its paragraphs gives them.
    std::int64_t wrap = 0;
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
    int remaining = -1; // -1: never runs out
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
    std::map<std::string, nlohmann::json, std::less<>> attributes;
    std::map<std::string, nlohmann::json, std::less<>> parameterized;
    std::optional<std::vector<std::string>> attributeNames;
    std::optional<std::vector<std::string>> parameterizedNames;
    std::optional<TextModel> text;
    std::optional<Utf16Range> selection;
    std::optional<std::string> focused;
    std::map<std::string, Scripted, std::less<>> failures;
    std::map<std::string, double, std::less<>> delays;
    double timeout = 0; // 0: never set
    std::map<std::string, AXValue, std::less<>> setValues;
    // A document that shows children only for what is on screen: the ids of its children after
    // each scroll by a page ("scrolledChildren"), and how many pages it is scrolled down.
    std::vector<std::vector<std::string>> scrolledChildren;
    std::size_t scrolledPages = 0;
    std::optional<std::string> scrolls; // on a scroll bar: the id of the element it scrolls
    std::vector<std::string> actions; // the actions performed on it, in order
    // A page drawn only once it is shown: no children until "AXScrollToVisible" was performed on it.
    bool hiddenUntilShown = false;
    bool shown = false;
    bool ghost = false; // the element of a process id that no fixture holds
};

// Every loaded element; an AXNodeId is an index + 1.
struct Tree
{
    std::vector<Node> nodes;
    std::map<std::string, std::size_t, std::less<>> byId;
    std::map<std::int32_t, std::size_t> apps;
    std::set<std::int32_t> terminated;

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

// Adds the applications of a parsed fixture; an error text, and nothing added, when the fixture is
// malformed, refers to unknown ids, or repeats an id or a process id already in the tree.
std::optional<std::string> loadFixture(Tree& tree, const nlohmann::json& root);

// The deepest element under `index` (itself included, unless an application) whose frame holds
// the point; the last child listed lies on top.
std::optional<std::size_t> deepestAt(const Tree& tree, std::size_t index, ScreenPoint point);

// A fixture's [location, length]; the location may be "notFound".
std::optional<Utf16Range> rangeFrom(const nlohmann::json& value);
// Whether a range lies within a text.
bool validRange(const Utf16Range& r, const std::u16string& text);

} // namespace sayloft::fakeax
