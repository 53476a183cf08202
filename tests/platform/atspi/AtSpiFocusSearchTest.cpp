#include "ax/AtSpiFocusSearch.h"
#include "ax/AtSpiRoles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace sayloft;
using namespace sayloft::atspi;

namespace {

// An application's objects as the search is told about them: states and children by path.
struct Tree
{
    struct Object
    {
        std::optional<std::uint64_t> states;
        std::vector<QString> children;
        bool text = false;
    };
    std::map<QString, Object> objects;
    std::vector<QString> asked; // every object asked, in order

    void add(const QString& path, std::initializer_list<AtSpiRoles::State> states, std::vector<QString> children = {},
        bool text = false)
    {
        std::uint64_t bits = 0;
        for (const auto s : states) {
            bits |= std::uint64_t { 1 } << s;
        }
        objects[path] = { bits, std::move(children), text };
    }
    void addText(
        const QString& path, std::initializer_list<AtSpiRoles::State> states, std::vector<QString> children = {})
    {
        add(path, states, std::move(children), true);
    }
    std::optional<QString> find(const std::vector<QString>& windows)
    {
        std::vector<AtSpiRef> top;
        for (const auto& w : windows) {
            top.push_back({ QStringLiteral(":1.5"), w });
        }
        const auto found = AtSpiFocusSearch::find(
            top,
            [this](const std::vector<AtSpiRef>& level) {
                std::vector<AtSpiFocusSearch::Answer> out;
                for (const auto& ref : level) {
                    asked.push_back(ref.path);
                    const auto& o = objects[ref.path];
                    AtSpiFocusSearch::Answer answer { o.states, {} };
                    for (const auto& kid : o.children) {
                        answer.children.push_back({ ref.bus, kid });
                    }
                    out.push_back(answer);
                }
                return out;
            },
            [this](const AtSpiRef& ref) { return objects[ref.path].text; });
        return found ? std::optional<QString>(found->path) : std::nullopt;
    }
};

using enum AtSpiRoles::State;

// gnome-text-editor (GTK 4.8) as it answered: only its window is showing; the twelve containers
// down to its focused text view, and the view itself, are only visible.
TEST(AtSpiFocusSearchTest, Gtk4ContainersThatAreOnlyVisibleAreSearched)
{
    Tree tree;
    tree.add("window", { Active, Showing, Visible }, { "header", "g1" });
    tree.add("header", { Visible }, { "open", "menu" });
    tree.add("open", { Visible });
    tree.add("menu", { Visible });
    for (int i = 1; i < 12; ++i) {
        tree.add(QStringLiteral("g%1").arg(i), { Visible }, { QStringLiteral("g%1").arg(i + 1) });
    }
    tree.add("g12", { Visible }, { "view", "scrollbar" });
    tree.addText("view", { Editable, Focused, Visible, MultiLine });
    tree.add("scrollbar", { Visible });
    EXPECT_EQ(tree.find({ "window" }), QStringLiteral("view"));
}

// mousepad (GTK 3) with two tabs: the hidden tab's page is visible but not showing. What is shown
// is searched first, the hidden page only when nothing shown holds the focus.
TEST(AtSpiFocusSearchTest, ShownObjectsComeBeforeOnlyVisibleOnes)
{
    Tree tree;
    tree.add("window", { Active, Showing, Visible }, { "hiddenTab", "shownTab" });
    tree.add("hiddenTab", { Visible }, { "hiddenView" });
    tree.add("hiddenView", { Visible });
    tree.add("shownTab", { Showing, Visible }, { "scroll" });
    tree.add("scroll", { Showing, Visible }, { "view" });
    tree.addText("view", { Focused, Showing, Visible });
    EXPECT_EQ(tree.find({ "window" }), QStringLiteral("view"));
    EXPECT_EQ(std::count(tree.asked.begin(), tree.asked.end(), QStringLiteral("hiddenView")), 0);

    // A focused state left behind under something hidden is not the focus; an object that says
    // nothing about its states is searched as if shown.
    Tree stale;
    stale.add("window", { Active, Showing, Visible }, { "closedPanel", "silent" });
    stale.add("closedPanel", {}, { "oldEntry" });
    stale.add("oldEntry", { Focused });
    stale.objects["silent"] = { std::nullopt, { "entry" } };
    stale.addText("entry", { Focused, Showing, Visible });
    EXPECT_EQ(stale.find({ "window" }), QStringLiteral("entry"));
    EXPECT_EQ(std::count(stale.asked.begin(), stale.asked.end(), QStringLiteral("oldEntry")), 0);
}

// FeatherPad (Qt 5) as it answered: the tab of its tab bar says it is focused, one level above its
// focused text edit, whose viewport says so too. Evince: the document view and its page.
TEST(AtSpiFocusSearchTest, AFocusedObjectWithTextWinsOverOneWithout)
{
    Tree featherPad;
    featherPad.add("frame", { Active, Showing, Visible }, { "filler" });
    featherPad.add("filler", { Showing, Visible }, { "tabs", "layers" });
    featherPad.add("tabs", { Showing, Visible }, { "tab" });
    featherPad.add("tab", { Focused, Showing, Visible });
    featherPad.add("layers", { Showing, Visible }, { "pane" });
    featherPad.add("pane", { Showing, Visible }, { "edit" });
    featherPad.addText("edit", { Editable, Focused, Showing, Visible }, { "viewport" });
    featherPad.add("viewport", { Focused, Showing, Visible });
    EXPECT_EQ(featherPad.find({ "frame" }), QStringLiteral("edit"));

    Tree evince;
    evince.add("window", { Active, Showing, Visible }, { "scroll" });
    evince.add("scroll", { Showing, Visible }, { "document" });
    evince.add("document", { Focused, Showing, Visible }, { "page1", "page2" });
    evince.addText("page1", { Focused, Showing, Visible });
    evince.addText("page2", { Showing, Visible });
    EXPECT_EQ(evince.find({ "window" }), QStringLiteral("page1"));

    // KWrite (Qt 5) as it answered: its status bar, and the editor's pane around the text view,
    // say they are focused, the pane five levels above the focused text, with containers between
    // that do not say so. The status bar's buttons say so too, but hold no text.
    Tree kwrite;
    kwrite.add("frame", { Active, Showing, Visible }, { "body", "status" });
    kwrite.add("status", { Focused, Showing, Visible }, { "position", "mode" });
    kwrite.add("position", { Focused, Showing, Visible });
    kwrite.add("mode", { Focused, Showing, Visible });
    kwrite.add("body", { Showing, Visible }, { "pane", "toolbar" });
    kwrite.add("toolbar", { Showing, Visible }, { "tool1" });
    kwrite.add("tool1", { Showing, Visible }, { "tool2" });
    kwrite.add("tool2", { Showing, Visible }, { "oldEntry" });
    kwrite.addText("oldEntry", { Focused, Showing, Visible }); // a focused state left behind
    kwrite.add("pane", { Focused, Showing, Visible }, { "split" });
    kwrite.add("split", { Showing, Visible }, { "tabs", "stack" });
    kwrite.add("tabs", { Showing, Visible }, { "tab" });
    kwrite.add("tab", { Focused, Visible });
    kwrite.add("stack", { Showing, Visible }, { "view" });
    kwrite.add("view", { Focused, Showing, Visible }, { "text" });
    kwrite.addText("text", { Editable, Focused, Showing, Visible, MultiLine });
    EXPECT_EQ(kwrite.find({ "frame" }), QStringLiteral("text"));
    // What lies below no focused object is not searched that deep.
    EXPECT_EQ(std::count(kwrite.asked.begin(), kwrite.asked.end(), QStringLiteral("tool2")), 0);

    // LibreOffice calls the frame around a whole window focused: below it the window's controls
    // are many a level, and the deeper search stops there rather than ask them all.
    Tree office;
    office.add("window", { Active, Showing, Visible }, { "frame" });
    office.add("frame", { Focused, Showing, Visible }, { "panes" });
    office.add("panes", { Showing, Visible }, { "bars" });
    std::vector<QString> controls;
    for (std::size_t i = 0; i <= AtSpiFocusSearch::kMaxDeepLevel; ++i) {
        controls.push_back(QStringLiteral("control%1").arg(i));
        office.add(controls.back(), { Showing, Visible });
    }
    office.addText(controls.back(), { Focused, Showing, Visible });
    office.add("bars", { Showing, Visible }, controls);
    EXPECT_EQ(office.find({ "window" }), QStringLiteral("frame"));
    EXPECT_EQ(std::count(office.asked.begin(), office.asked.end(), controls.front()), 0);

    // Without a focused text nearby, the first focused object it is; the search does not go on
    // through the whole application for one.
    Tree button;
    button.add("window", { Active, Showing, Visible }, { "ok", "deep1" });
    button.add("ok", { Focused, Showing, Visible });
    for (int i = 1; i < 5; ++i) {
        button.add(QStringLiteral("deep%1").arg(i), { Showing, Visible }, { QStringLiteral("deep%1").arg(i + 1) });
    }
    button.addText("deep5", { Focused, Showing, Visible });
    EXPECT_EQ(button.find({ "window" }), QStringLiteral("ok"));
    EXPECT_EQ(std::count(button.asked.begin(), button.asked.end(), QStringLiteral("deep5")), 0);
}

TEST(AtSpiFocusSearchTest, NoFocusWithinTheLimit)
{
    Tree tree;
    std::vector<QString> many;
    for (int i = 0; i < AtSpiFocusSearch::kLimit + 10; ++i) {
        many.push_back(QStringLiteral("item%1").arg(i));
        tree.add(many.back(), { Showing, Visible });
    }
    tree.add("window", { Showing, Visible }, many);
    tree.add(many.back(), { Focused, Showing, Visible });
    EXPECT_EQ(tree.find({ "window" }), std::nullopt);
    EXPECT_EQ(static_cast<int>(tree.asked.size()), AtSpiFocusSearch::kLimit);
    EXPECT_EQ(Tree().find({}), std::nullopt);
}

} // namespace
