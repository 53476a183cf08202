/*
 * Tests observeSelection, which collects what the focused element and the element under the
 * pointer tell about a selection into a SelectionObservation. SelectionPolicy::decide then turns
 * that observation into a decision. The fixture loads an editor, a browser and a Google Docs tree
 * into one harness, and every observation runs on the harness's queue. Other tests build their own
 * trees from JSON in a fresh harness. Beyond the fields read, the tests count backend calls: which
 * requests are made, how often, and that none reaches elements outside the selection. They also
 * check the traced lines that name where a selection was found.
 */
#include "extraction/AXSelectionObserver.h"

#include "AXExtractorHarness.h"
#include "SelectionPolicy.h"
#include "extraction/AXSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace sayloft {
namespace {

using test::AXExtractorHarness;

class AXSelectionObserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests below reach these trees by pid: 100, 101, 200 and 300.
        h.load("reading-text-editor.json");
        h.load("reading-browser.json");
        h.load("reading-google-docs.json");
    }

    SelectionObservation observe(std::int32_t pid, ScreenPoint point)
    {
        // The observation runs on the harness's queue, and allRequestsOnQueue later confirms that
        // every request stayed there.
        return h.onQueue([this, pid, point] { return h.extractor.observeSelection(pid, point); });
    }

    AXExtractorHarness h;
};

TEST_F(AXSelectionObserverTest, SelectionInATextView)
{
    const auto seen = observe(100, { 150, 110 });
    EXPECT_EQ(seen.frontmostPID, 100);
    EXPECT_EQ(seen.focusedElementPID, 100);
    EXPECT_FALSE(seen.isSecure);
    EXPECT_EQ(seen.selectedText, u"world");
    EXPECT_EQ(seen.selectedRange, (Utf16Range { 6, 5 }));
    EXPECT_FALSE(seen.textForSelectedRange.has_value());
    EXPECT_EQ(h.count("editor AXStringForRange"), 0); // never asked when the selected text is there
    EXPECT_EQ(seen.focusedRole, "AXTextArea");
    EXPECT_EQ(seen.focusedValueLength, 56);
    EXPECT_TRUE(seen.pointerOverFocusedElement);
    EXPECT_FALSE(seen.selectionHint.has_value());
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::readSelection(u"world"));
    EXPECT_TRUE(h.allRequestsOnQueue());
    // Both the application element and the focused element get a messaging timeout of 0.5.
    EXPECT_EQ(h.backend.messagingTimeout("app100"), 0.5);
    EXPECT_EQ(h.backend.messagingTimeout("editor"), 0.5);

    // A point far outside the editor's text area is not over the focused element.
    EXPECT_FALSE(observe(100, { 900, 700 }).pointerOverFocusedElement);
}

TEST_F(AXSelectionObserverTest, SecureFieldIsNotRead)
{
    h.focus(100, "password");
    const auto seen = observe(100, { 650, 110 });
    EXPECT_TRUE(seen.isSecure);
    EXPECT_EQ(seen.focusedElementPID, 100);
    EXPECT_FALSE(seen.selectedText || seen.selectedRange || seen.focusedRole || seen.focusedValueLength);
    for (const auto& call : h.backend.calls()) {
        // rfind from position 0 matches only a prefix. So no attribute starting with AXSelected,
        // and no AXValue, may have been asked of the password field.
        EXPECT_TRUE(call.rfind("password AXSelected", 0) != 0 && call != "password AXValue") << call;
    }
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::refuse(ReadingError::Kind::SecureField));
}

TEST_F(AXSelectionObserverTest, RangeTextIsAskedOnlyForUsableRanges)
{
    struct Case
    {
        const char* name;
        Utf16Range range;
        bool asked;
    };
    // The range text is asked for only when the location is found and the length runs from 1 to
    // 2,000,000 units inclusive.
    const Case cases[] = {
        { "length 5", { 6, 5 }, true },
        { "length 0", { 6, 0 }, false },
        { "not found", { kNotFound, 3 }, false },
        { "2,000,000 units", { 0, 2000000 }, true },
        { "2,000,001 units", { 0, 2000001 }, false },
    };
    // The selected text is blanks, so the range text is the one that decides what is read.
    h.set("editor", "AXSelectedText", AXValue(u"   "));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.set("editor", "AXSelectedTextRange", AXValue(c.range));
        const auto seen = observe(100, { 150, 110 });
        EXPECT_EQ(h.count("editor AXStringForRange"), c.asked ? 1 : 0);
        EXPECT_EQ(seen.selectedText, u"   ");
        // Only the {6, 5} range yields text, "world", and the policy reads it in place of the
        // blank selected text.
        if (c.range == Utf16Range { 6, 5 }) {
            EXPECT_EQ(seen.textForSelectedRange, u"world");
            EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::readSelection(u"world"));
        } else {
            EXPECT_FALSE(seen.textForSelectedRange.has_value());
        }
    }
}

TEST_F(AXSelectionObserverTest, NoFocusGivesOnlyTheFrontProcess)
{
    for (const std::int32_t pid : { 100, 300 }) {
        SCOPED_TRACE(pid);
        // With no focused element, only frontmostPID is filled in. Every other field stays empty,
        // and the policy falls back to the cursor.
        h.backend.fail("app" + std::to_string(pid), "AXFocusedUIElement", AXError::NoValue);
        const auto seen = observe(pid, { 500, 500 });
        EXPECT_EQ(seen.frontmostPID, pid);
        EXPECT_FALSE(seen.focusedElementPID || seen.isSecure || seen.selectedText || seen.selectedRange
            || seen.textForSelectedRange || seen.focusedRole || seen.focusedValueLength
            || seen.pointerOverFocusedElement || seen.selectionHint);
        EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::useCursor());
    }
}

TEST_F(AXSelectionObserverTest, UnreadableFocusedProcess)
{
    // When the focused element's pid can't be read, the editor's observation leaves
    // focusedElementPID empty.
    h.backend.fail("editor", "pid", AXError::Failure);
    EXPECT_FALSE(observe(100, { 150, 110 }).focusedElementPID.has_value());

    // The web page case names the front application instead.
    h.backend.fail("addressField", "pid", AXError::Failure);
    EXPECT_EQ(observe(200, { 100, 150 }).focusedElementPID, 200);
}

TEST_F(AXSelectionObserverTest, SelectionHeldInTextMarkers)
{
    const auto seen = observe(101, { 10, 10 });
    EXPECT_EQ(seen.selectedText, u"😀 text");
    EXPECT_EQ(seen.focusedRole, "AXGroup");
    EXPECT_EQ(seen.focusedElementPID, 101);
    EXPECT_FALSE(seen.selectedRange || seen.textForSelectedRange || seen.focusedValueLength);
    EXPECT_FALSE(seen.pointerOverFocusedElement);
    // The 7 chars are UTF-16 units: two for the emoji and five for " text".
    EXPECT_TRUE(h.traced("selection: found via text markers on the focused element (7 chars)"));
}

TEST_F(AXSelectionObserverTest, SelectionInTheWebPageUnderThePointer)
{
    // The focus is in the address field, with nothing selected; the pointer is over the page.
    const auto seen = observe(200, { 100, 150 });
    // The 24 chars traced below are 16 for "the highlighted ", 2 for the emoji and 6 for " words".
    EXPECT_EQ(seen.selectedText, u"the highlighted 😀 words");
    EXPECT_EQ(seen.focusedRole, "AXWebArea");
    EXPECT_EQ(seen.focusedElementPID, 200);
    EXPECT_FALSE(seen.selectedRange || seen.focusedValueLength || seen.selectionHint);
    EXPECT_TRUE(h.traced("selection: found in web page content (24 chars)"));
    EXPECT_EQ(h.backend.messagingTimeout("webArea"), 0.5);
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::readSelection(u"the highlighted 😀 words"));
}

TEST_F(AXSelectionObserverTest, WebAreaOfAnotherProcessIsIgnored)
{
    // The pointer lies over a frame drawn by another process; the focus is outside any page.
    const auto seen = observe(200, { 100, 275 });
    // This passes whether the selected text is absent or empty.
    EXPECT_FALSE(seen.selectedText.value_or(u"") != u"");
    EXPECT_EQ(seen.focusedRole, "AXTextField");
    // The embedded area under the pointer belongs to another process, so its selection is never
    // asked for.
    EXPECT_EQ(h.count("embeddedArea AXSelectedText"), 0);
}

TEST_F(AXSelectionObserverTest, WebAreaOfFocusAndPointerIsAskedOnce)
{
    h.focus(200, "para1");
    // The focus lies inside the web area the pointer is over. Its empty selection is asked once,
    // not once for the focus and again for the pointer.
    h.set("webArea", "AXSelectedText", AXValue(u""));
    const auto seen = observe(200, { 100, 150 });
    EXPECT_FALSE(seen.selectedText.has_value() && !seen.selectedText->empty());
    EXPECT_EQ(h.count("webArea AXSelectedText"), 1);
}

TEST(AXSelectionObserverDeepTest, FocusIsAskedOnceForEachFact)
{
    // Nothing selected in a deeply nested view under the pointer: the page and document checks
    // share one walk up from the focus, the pointer's element being the focus itself. Each
    // request is a round trip to the application.
    AXExtractorHarness h;
    // A text view nested under 14 groups in pid 700, with the pointer over the view.
    h.loadJson(AXExtractorHarness::nestedTextViewJson(700, 14));
    const auto seen = h.onQueue([&h] { return h.extractor.observeSelection(700, ScreenPoint { 125, 110 }); });
    EXPECT_EQ(seen.focusedRole, "AXTextArea");
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::useCursor());
    std::map<std::string, int> parentsAsked;
    for (const auto& call : h.backend.calls()) {
        // The map holds each distinct AXParent request, keyed by element, with the number of times
        // it was sent.
        if (call.ends_with(" AXParent")) {
            ++parentsAsked[call];
        }
    }
    // Sixteen distinct parent requests are made, each sent only once, so the page and document
    // checks never repeat the walk.
    EXPECT_EQ(parentsAsked.size(), 16u); // the view, its 14 groups and the window
    for (const auto& [call, times] : parentsAsked) {
        EXPECT_EQ(times, 1) << call;
    }
    // The view's selection, length and frame come in one request.
    long factRequests = 0;
    for (const auto& call : h.backend.calls()) {
        // A call that names any of the three attributes counts as one. A single deepView call
        // naming all three therefore counts once.
        const bool fact = call.find("AXSelectedText") != std::string::npos
            || call.find("AXNumberOfCharacters") != std::string::npos || call.find("AXPosition") != std::string::npos;
        factRequests += call.starts_with("deepView ") && fact ? 1 : 0;
    }
    EXPECT_EQ(factRequests, 1);
}

TEST_F(AXSelectionObserverTest, GoogleDocsWithAHiddenSelectionGetsTheTip)
{
    // Pid 300 exposes no selection at this point, so the observation carries the screen-reader tip
    // in place of text.
    const auto seen = observe(300, { 500, 500 });
    EXPECT_EQ(seen.selectionHint,
        "Google Docs hides highlighted text from reading apps until you turn on its screen reader support: in the "
        "Doc press Ctrl+Alt+Z (or Tools › Accessibility › Turn on screen reader support), then also tick “Turn on "
        "braille support” in Tools › Accessibility.");
    EXPECT_EQ(seen.focusedRole, "AXGroup");
    // The trace lists the facts behind the tip: the focused role, whether AXSelectedText and
    // markers were found, and the value's length.
    EXPECT_TRUE(h.traced("google docs: focused AXGroup, AXSelectedText=false, markers=false, value=-1 chars"));
    EXPECT_EQ(SelectionPolicy::decide(seen), SelectionDecision::useCursor());
}

TEST_F(AXSelectionObserverTest, GoogleDocsInnerTextAreaSelection)
{
    // The 15 chars traced below are 7 for "hidden ", 2 for the emoji and 6 for " words".
    h.set("docsTextArea", "AXSelectedText", AXValue(u"hidden 😀 words"));
    const auto seen = observe(300, { 500, 500 });
    EXPECT_EQ(seen.selectedText, u"hidden 😀 words");
    EXPECT_EQ(seen.focusedRole, "AXWebArea");
    EXPECT_FALSE(seen.selectionHint.has_value());
    EXPECT_TRUE(h.traced("selection: found in a Google Docs inner AXTextArea (15 chars)"));
    // The root's own selection is read only after the inner search.
    EXPECT_EQ(h.count("docsWebArea AXSelectedText"), 0);
}

TEST_F(AXSelectionObserverTest, GoogleDocsAddresses)
{
    struct Case
    {
        const char* name;
        AXValue url;
        std::optional<std::u16string> document;
        bool hint;
    };
    // A document address in AXDocument gives the tip even when AXURL holds no URL value. A
    // spreadsheet address, or another host with docs.google.com only in its path, gives none.
    const Case cases[] = {
        { "document address in AXDocument", AXValue(u"not a URL value"), u"https://docs.google.com/document/d/x/edit",
            true },
        { "spreadsheet", AXValue(AXUrl { "https://docs.google.com/spreadsheets/d/x/edit" }), std::nullopt, false },
        { "other host", AXValue(AXUrl { "https://example.org/docs.google.com/doc" }), std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case means each case's attribute changes start from the untouched
        // fixture.
        AXExtractorHarness fresh;
        fresh.load("reading-google-docs.json");
        fresh.set("docsWebArea", "AXURL", c.url);
        if (c.document) {
            fresh.set("docsWebArea", "AXDocument", AXValue(*c.document));
        }
        const auto seen = fresh.onQueue([&fresh] {
            return fresh.extractor.observeSelection(300, ScreenPoint { 500, 500 });
        });
        EXPECT_EQ(seen.selectionHint.has_value(), c.hint);
    }
}

TEST(AXSelectionObserverWebMarkersTest, OverlongMarkerSelectionOfAWebAreaIsPassedOver)
{
    struct Case
    {
        std::size_t length;
        bool fromFocusedPage;
    };
    // The focus lies in one page whose marker selection has `length` units; the pointer in another.
    for (const auto& c : { Case { 2000000, true }, Case { 2000001, false } }) {
        SCOPED_TRACE(c.length);
        AXExtractorHarness h;
        // Page A's content is `length` letters, and its marker selection covers all of them.
        h.loadJson(R"({"applications": [{"pid": 800, "focused": "focusInA", "children": [
            {"id": "webA", "role": "AXWebArea", "frame": [0, 0, 100, 100],
             "text": {"content": ")"
            + std::string(c.length, 'a') + R"(", "markers": true, "markerSelection": [0, )" + std::to_string(c.length)
            + R"(]}, "children": [{"id": "focusInA", "role": "AXGroup", "frame": [0, 0, 10, 10]}]},
            {"id": "webB", "role": "AXWebArea", "frame": [200, 0, 100, 100],
             "text": {"content": "short 😀 text", "markers": true, "markerSelection": [0, 13]},
             "children": [{"id": "underPointer", "role": "AXStaticText", "frame": [200, 0, 100, 100]}]}]}]})");
        const auto seen = h.onQueue([&h] { return h.extractor.observeSelection(800, ScreenPoint { 250, 50 }); });
        ASSERT_TRUE(seen.selectedText.has_value());
        EXPECT_EQ(seen.selectedText->size(), c.fromFocusedPage ? c.length : 13U);
        EXPECT_EQ(seen.focusedRole, "AXWebArea");
    }
}

// A PDF viewer's text layer (Firefox's, pdf.js) holds its lines as children and stands in for each
// with an object placeholder: a selection there is read from the selected parts of the lines.
TEST(TextLayerSelectionTest, ReadFromTheSelectedChildren)
{
    // Lines 21 points apart, 18 high; a paragraph gap of 33 points. The viewer holds a page that
    // holds the layer; each tells its selection as the placeholders of the children it runs over.
    const std::string tree = R"({"applications": [{"pid": 900, "focused": "layer", "children": [
        {"id": "window", "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
         {"id": "viewer", "role": "AXGroup", "frame": [0, 0, 800, 600], "value": "\ufffc", "children": [
          {"id": "page", "role": "AXGroup", "frame": [50, 0, 700, 600], "value": "\ufffc\ufffc", "children": [
           {"id": "canvas", "role": "AXGroup", "frame": [50, 0, 700, 600]},
           {"id": "layer", "role": "AXGroup", "frame": [50, 0, 700, 600], "value": "\ufffc\ufffc\ufffc\ufffc\ufffc",
            "children": [
             {"id": "line1", "role": "AXGroup", "frame": [100, 100, 600, 18],
              "value": "Page one opens the ferry journal. The captain writes in her journal"},
             {"id": "line2", "role": "AXGroup", "frame": [100, 121, 580, 18],
              "value": "every night before the last crossing, when the wa-"},
             {"id": "line3", "role": "AXGroup", "frame": [100, 142, 300, 18],
              "value": "terfront lamps fade. Gulls 😀 circle."},
             {"id": "line4", "role": "AXGroup", "frame": [100, 175, 600, 18],
              "value": "The first ferry leaves the north pier at six."},
             {"id": "line5", "role": "AXGroup", "frame": [100, 196, 600, 18], "value": "Nothing else."}]}]}]}]}]}]})";
    struct Selected
    {
        std::string id;
        Utf16Range range;
    };
    struct Case
    {
        const char* what;
        std::string focused;
        std::vector<Selected> selections;
        std::u16string expected;
    };
    // A range on a holder picks its placeholders: layer {1, 1} is the second one, line2, whose
    // first six units "every " come out trimmed. In the second case the broken "wa-" and
    // "terfront" join without the hyphen, and the lines join with spaces. In the third, page {1,
    // 1} passes the canvas to reach the layer, and line3's {21, 16} is "Gulls 😀 circle." Line4
    // starts 33 points below line3, against the usual 21, and the two are joined by a blank line.
    const std::vector<Case> cases {
        { "a double-clicked word", "layer", { { "layer", { 1, 1 } }, { "line2", { 0, 6 } } }, u"every" },
        { "a sentence over three lines, a word broken at a line end", "layer",
            { { "layer", { 0, 3 } }, { "line1", { 34, 33 } }, { "line2", { 0, 50 } }, { "line3", { 0, 20 } } },
            u"The captain writes in her journal every night before the last crossing, when the waterfront lamps "
            u"fade." },
        { "two paragraphs, the focus two levels above the layer", "viewer",
            { { "viewer", { 0, 1 } }, { "page", { 1, 1 } }, { "layer", { 2, 2 } }, { "line3", { 21, 16 } },
                { "line4", { 0, 45 } } },
            u"Gulls 😀 circle.\n\nThe first ferry leaves the north pier at six." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string selectedTree = tree;
        for (const auto& selected : c.selections) {
            const std::string id = "\"id\": \"" + selected.id + "\", ";
            // The selection attribute goes right after the first matching "id" entry, so only that
            // element holds it.
            selectedTree.insert(selectedTree.find(id) + id.size(),
                "\"selection\": [" + std::to_string(selected.range.location) + ", "
                    + std::to_string(selected.range.length) + "], ");
        }
        AXExtractorHarness h;
        h.loadJson(selectedTree);
        h.focus(900, c.focused);
        // The point (300, 130) lies over line2 inside the layer.
        const auto seen = h.onQueue([&h] { return h.extractor.observeSelection(900, ScreenPoint { 300, 130 }); });
        EXPECT_EQ(seen.selectedText, c.expected);
        const auto decision = SelectionPolicy::decide(seen);
        ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
        EXPECT_EQ(decision.text(), c.expected);
        // Only the selected children are read: never the page's canvas or the unselected lines' text.
        EXPECT_EQ(h.count("canvas AXChildren"), 0);
    }
}

// A spreadsheet whose focus stays on its window's pane while cells are selected: the pane holds a
// menu bar, a tool bar and a frame whose scroll area holds the document, a table by its role that
// tells no counts, around the sheet. `sheet` is the sheet's own JSON attributes. Each element's id
// begins with `prefix`.
std::string spreadsheetJson(
    std::int32_t pid, const std::string& prefix, const std::string& focused, const std::string& sheet)
{
    // The focused id is given its prefix here, because the loop below prefixes only values of "id"
    // keys.
    std::string json = R"({"applications": [{"pid": )" + std::to_string(pid) + R"(, "focused": ")" + prefix + focused
        + R"(",
        "children": [{"id": "win", "role": "AXWindow", "frame": [0, 0, 1000, 900], "children": [
            {"id": "pane", "role": "AXGroup", "frame": [0, 0, 1000, 900], "children": [
                {"id": "menubar", "role": "AXMenuBar", "children": [
                    {"id": "fileMenu", "role": "AXMenu", "title": "File", "children": [
                        {"role": "AXMenuItem", "title": "Open"}]}]},
                {"id": "toolbar", "role": "AXToolbar", "children": [{"role": "AXButton", "title": "Save"}]},
                {"id": "frame", "role": "AXGroup", "children": [
                    {"id": "scroll", "role": "AXScrollArea", "children": [
                        {"id": "doc", "role": "AXTable", "title": "ledger", "children": [
                            {"id": "sheet", "role": "AXTable", "frame": [40, 150, 900, 700], "attributes": )"
        + sheet + R"(, "children": [{"id": "sheet.r0", "role": "AXRow", "children": [
                                {"id": "sheet.c0", "role": "AXCell", "value": "hazel"}]}]}]}]}]}]}]}]}]})";
    // The text "id": " is 7 characters, so the prefix lands at the start of every id value.
    // Searching on from at + 1 moves past the id just changed.
    for (auto at = json.find(R"("id": ")"); at != std::string::npos; at = json.find(R"("id": ")", at + 1)) {
        json.insert(at + 7, prefix);
    }
    return json;
}

// From the focused pane down to the sheet, whose selected cells are the selection; never a listing
// of a table's children, a menu's or a tool bar's. The cell cursor alone, or a small table, is no
// selection.
TEST_F(AXSelectionObserverTest, ASheetsSelectedCellsAreFoundFromTheFocusedPane)
{
    // Row and column counts this large mark the table as a sheet, whereas the 40 by 4 table in the
    // last case does not qualify.
    const std::string sheet = R"({"AXRowCount": 1048576, "AXColumnCount": 16384)";
    const std::u16string cells = u"hazel, 27, 9.25, fresh\niris 😀, 30, 10.25";
    struct Case
    {
        const char* what;
        const char* focused;
        std::string attributes;
        std::optional<std::u16string> read;
    };
    // A selection is read only from a sheet with non-blank AXSelectedText, whether the pane or the
    // sheet itself holds the focus. A cursor without selected text, a blank selection, or a small
    // table gives the cursor decision.
    const Case cases[] = {
        { "cells selected, the pane focused", "pane",
            sheet + R"(, "AXSelectedText": "hazel, 27, 9.25, fresh\niris 😀, 30, 10.25"})", cells },
        { "cells selected, the sheet focused", "sheet",
            sheet + R"(, "AXSelectedText": "hazel, 27, 9.25, fresh\niris 😀, 30, 10.25"})", cells },
        { "only the cell cursor", "pane", sheet + "}", std::nullopt },
        { "a blank selection", "pane", sheet + R"(, "AXSelectedText": " \n "})", std::nullopt },
        { "a small table's selection", "pane",
            R"({"AXRowCount": 40, "AXColumnCount": 4, "AXSelectedText": "hazel, 27"})", std::nullopt },
    };
    std::int32_t pid = 960;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a new pid and an id prefix such as "s961.", so it never reaches the sheet
        // of an earlier case.
        const std::string prefix = "s" + std::to_string(++pid) + ".";
        h.loadJson(spreadsheetJson(pid, prefix, c.focused, c.attributes));
        // Clearing the calls after loading means the counts below cover only the observation.
        h.backend.clearCalls();
        const auto seen = observe(pid, { 500, 400 });
        EXPECT_EQ(seen.selectedText, c.read);
        EXPECT_EQ(SelectionPolicy::decide(seen),
            c.read ? SelectionDecision::readSelection(*c.read) : SelectionDecision::useCursor());
        // None of these elements may have its children listed, even while the sheet is being
        // found.
        for (const char* listed : { "sheet AXChildren", "sheet.r0 AXChildren", "menubar AXChildren",
                 "fileMenu AXChildren", "toolbar AXChildren" }) {
            EXPECT_EQ(h.count(prefix + listed), 0) << listed;
        }
    }
}

// A pane of many groups, none of them a sheet, is looked into only so far.
TEST_F(AXSelectionObserverTest, ThePaneIsSearchedForASheetOnlySoFar)
{
    std::string groups;
    // The pane also holds 3 × kPaneSearchLimit sibling groups with one child group each, none of
    // them a sheet.
    for (int i = 0; i < 3 * AXSheet::kPaneSearchLimit; ++i) {
        groups += std::string(i ? "," : "") + R"({"role": "AXGroup", "children": [{"role": "AXGroup"}]})";
    }
    std::string deep = R"({"id": "deepSheet", "role": "AXTable", "attributes": {"AXRowCount": 1048576,
        "AXColumnCount": 16384, "AXSelectedText": "too deep"}})";
    // Wrapping the sheet in kPaneSearchDepth groups, as the pane's first child, places it beyond
    // the depth of the search.
    for (int i = 0; i < AXSheet::kPaneSearchDepth; ++i) {
        deep = R"({"role": "AXGroup", "children": [)" + deep + "]}";
    }
    h.loadJson(R"({"applications": [{"pid": 990, "focused": "pane", "children": [{"role": "AXWindow",
        "children": [{"id": "pane", "role": "AXGroup", "children": [)"
        + deep + "," + groups + "]}]}]}]}");
    h.backend.clearCalls();
    const auto seen = observe(990, { 10, 10 });
    EXPECT_FALSE(seen.selectedText.has_value());
    EXPECT_EQ(h.count("deepSheet AXSelectedText"), 0);
    const auto calls = h.backend.calls();
    // No more than kPaneSearchLimit + 1 AXChildren requests may be made, however many groups the
    // pane holds.
    EXPECT_LE(std::count_if(
                  calls.begin(), calls.end(), [](const std::string& call) { return call.ends_with(" AXChildren"); }),
        AXSheet::kPaneSearchLimit + 1);
}

TEST(TextLayerSelectionTest, PlaceholdersAloneAndMixedTexts)
{
    struct Case
    {
        std::u16string text;
        bool placeholders;
    };
    // Placeholders with blanks count as placeholders alone. An empty or all-blank text, or any
    // other character beside a placeholder, does not.
    const Case cases[] = { { u"\ufffc", true }, { u" \ufffc\n\ufffc ", true }, { u"", false }, { u"  ", false },
        { u"a\ufffc", false }, { u"😀\ufffc", false } };
    for (const auto& c : cases) {
        EXPECT_EQ(AXSelectionObserver::holdsOnlyPlaceholders(c.text), c.placeholders);
    }
}

} // namespace
} // namespace sayloft
