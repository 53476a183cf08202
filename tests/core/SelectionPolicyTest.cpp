#include "SelectionPolicy.h"

#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace sayloft;

namespace sayloft {
void PrintTo(const SelectionDecision& decision, std::ostream* os)
{
    switch (decision.kind()) {
    case SelectionDecision::Kind::ReadSelection:
        *os << "readSelection \"" << Unicode::toUtf8(decision.text()) << "\"";
        break;
    case SelectionDecision::Kind::Refuse:
        *os << "refuse \"" << (decision.error() ? decision.error()->userMessage() : "") << "\"";
        break;
    case SelectionDecision::Kind::UseCursor:
        *os << "useCursor";
        break;
    }
}
} // namespace sayloft

namespace {

// The focused element belongs to the frontmost application; nothing is selected yet.
SelectionObservation focusedInFront()
{
    SelectionObservation o;
    o.frontmostPID = 42;
    o.focusedElementPID = 42;
    return o;
}

struct Case
{
    std::string name;
    std::function<void(SelectionObservation&)> setUp;
    SelectionDecision expected;
};

// A search field holding a 12-unit value, all of it selected, the pointer elsewhere.
void wholeSearchField(SelectionObservation& o)
{
    o.focusedRole = "AXSearchField";
    o.focusedValueLength = 12;
    o.selectedRange = Utf16Range { 0, 12 };
    o.selectedText = u"find this 12";
}

const auto useCursor = SelectionDecision::useCursor();

const std::vector<Case> cases = {
    { "focus in another process, even with selected text",
        [](auto& o) {
            o.focusedElementPID = 7;
            o.selectedText = u"hello";
        },
        useCursor },
    { "no focused process",
        [](auto& o) {
            o.focusedElementPID.reset();
            o.selectedText = u"hello";
        },
        useCursor },
    { "secure field with selected text",
        [](auto& o) {
            o.isSecure = true;
            o.selectedText = u"hunter2";
        },
        SelectionDecision::refuse(ReadingError::Kind::SecureField) },
    { "whole search field selected, pointer elsewhere", wholeSearchField, useCursor },
    { "whole text field selected, range longer than the value",
        [](auto& o) {
            wholeSearchField(o);
            o.focusedRole = "AXTextField";
            o.selectedRange = Utf16Range { 0, 13 };
        },
        useCursor },
    { "whole search field selected, pointer over it",
        [](auto& o) {
            wholeSearchField(o);
            o.pointerOverFocusedElement = true;
        },
        SelectionDecision::readSelection(u"find this 12") },
    { "search field selected but for one unit",
        [](auto& o) {
            wholeSearchField(o);
            o.selectedRange = Utf16Range { 0, 11 };
        },
        SelectionDecision::readSelection(u"find this 12") },
    { "whole text area selected: several lines are meant to be read",
        [](auto& o) {
            wholeSearchField(o);
            o.focusedRole = "AXTextArea";
        },
        SelectionDecision::readSelection(u"find this 12") },
    { "whole single-line field without a value length",
        [](auto& o) {
            wholeSearchField(o);
            o.focusedValueLength.reset();
        },
        SelectionDecision::readSelection(u"find this 12") },
    { "selected text is read as reported, not trimmed", [](auto& o) { o.selectedText = u"  hello \U0001F600\n"; },
        SelectionDecision::readSelection(u"  hello \U0001F600\n") },
    { "blank selected text without a range", [](auto& o) { o.selectedText = u"  \n\u00A0\u2029"; }, useCursor },
    { "nothing selected at all", [](auto&) {}, useCursor },
    { "empty range",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 0 };
        },
        useCursor },
    { "range without a location",
        [](auto& o) {
            o.selectedRange = Utf16Range { kNotFound, 3 };
        },
        useCursor },
    { "range whose text cannot be had",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 3 };
        },
        SelectionDecision::refuse(ReadingError::Kind::SelectionUnsupported) },
    { "range with its text",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 3 };
            o.textForSelectedRange = u"abc";
        },
        SelectionDecision::readSelection(u"abc") },
    { "range with a text longer than the range",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 3 };
            o.textForSelectedRange = u"abcd";
        },
        useCursor },
    { "range holding one emoji (two units)",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 2 };
            o.textForSelectedRange = u"\U0001F600";
        },
        SelectionDecision::readSelection(u"\U0001F600") },
    { "range one unit short of its emoji",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 1 };
            o.textForSelectedRange = u"\U0001F600";
        },
        useCursor },
    { "blank selected text, the range's text is read",
        [](auto& o) {
            o.selectedText = u" ";
            o.selectedRange = Utf16Range { 5, 3 };
            o.textForSelectedRange = u"abc";
        },
        SelectionDecision::readSelection(u"abc") },
    { "blank selected text, range without text",
        [](auto& o) {
            o.selectedText = u" ";
            o.selectedRange = Utf16Range { 5, 3 };
        },
        useCursor },
    { "blank text for the range",
        [](auto& o) {
            o.selectedRange = Utf16Range { 5, 3 };
            o.textForSelectedRange = u" \n ";
        },
        useCursor },
};

} // namespace

TEST(SelectionPolicyTest, Decisions)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionObservation observation = focusedInFront();
        c.setUp(observation);
        EXPECT_EQ(SelectionPolicy::decide(observation), c.expected);
        // The hint is for the user only.
        observation.selectionHint = "This document hides its selection";
        EXPECT_EQ(SelectionPolicy::decide(observation), c.expected);
    }
}

TEST(SelectionPolicyTest, DecisionsCompareTheirCarriedValues)
{
    EXPECT_EQ(SelectionDecision::readSelection(u"a"), SelectionDecision::readSelection(u"a"));
    EXPECT_NE(SelectionDecision::readSelection(u"a"), SelectionDecision::readSelection(u"b"));
    EXPECT_NE(SelectionDecision::refuse(ReadingError::Kind::SecureField),
        SelectionDecision::refuse(ReadingError::Kind::SelectionUnsupported));
    EXPECT_NE(SelectionDecision::readSelection(u""), SelectionDecision::useCursor());
}
