#include "ax/AtSpiText.h"
#include "ax/AtSpiRoles.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// "a😀b": the emoji is one character but two UTF-16 units.
constexpr std::u16string_view kText = u"a\U0001F600b";

TEST(AtSpiTextTest, CharacterOffsetsBecomeUtf16AndBack)
{
    struct Case
    {
        std::int64_t offset;
        std::int64_t utf16;
    };
    for (const auto c : { Case { -1, 0 }, Case { 0, 0 }, Case { 1, 1 }, Case { 2, 3 }, Case { 3, 4 }, Case { 9, 4 } }) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(AtSpiText::toUtf16(kText, c.offset, AtSpiOffsetUnit::CodePoint), c.utf16);
    }
    for (const auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 1 }, Case { 3, 2 }, Case { 4, 3 }, Case { 7, 3 } }) {
        SCOPED_TRACE(c.offset);
        // Here `offset` is the UTF-16 index: one inside the pair counts as the emoji's start.
        EXPECT_EQ(AtSpiText::fromUtf16(kText, c.offset, AtSpiOffsetUnit::CodePoint), c.utf16);
    }
    EXPECT_EQ(AtSpiText::length(kText, AtSpiOffsetUnit::CodePoint), 3);
    EXPECT_EQ(AtSpiText::length(kText, AtSpiOffsetUnit::Utf16), 4);
    // An application that counts UTF-16 units needs no conversion, only the bounds.
    EXPECT_EQ(AtSpiText::toUtf16(kText, 2, AtSpiOffsetUnit::Utf16), 2);
    EXPECT_EQ(AtSpiText::fromUtf16(kText, 9, AtSpiOffsetUnit::Utf16), 4);
}

TEST(AtSpiTextTest, HypertextSplitsIntoRunsAroundEmbeddedObjects)
{
    using Piece = AtSpiText::AtSpiTextPiece;
    // "Read ", a link, " now 😀", another object, a line break and a blank, a third object.
    const std::u16string text = u"Read \uFFFC now \U0001F600\uFFFC\n \uFFFC";
    const auto pieces = AtSpiText::pieces(text);
    const std::vector<Piece> expected {
        { false, 0, 5, -1 },
        { true, 5, 6, 0 },
        { false, 6, 13, -1 },
        { true, 13, 14, 1 },
        { true, 16, 17, 2 },
    };
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(AtSpiText::embedCount(text), 3);
    EXPECT_EQ(AtSpiText::pieces(u"   "), std::vector<Piece> {});
    EXPECT_EQ(AtSpiText::pieces(u"plain"), (std::vector<Piece> { { false, 0, 5, -1 } }));
}

TEST(AtSpiTextTest, ChildrenThatHoldTheInlineTextThemselves)
{
    struct Case
    {
        const char* name;
        std::u16string_view text;
        int children;
        int textChildren;
        bool held;
    };
    const Case cases[] = {
        // Chromium: a paragraph lists its text nodes beside its link; only the link is embedded.
        { "text nodes around a link", u"Walk along the \uFFFC and watch.", 3, 2, true },
        { "one text node", u"Evenings are quiet.", 1, 1, true },
        // Firefox: text nodes are no objects, every child is embedded (a label included).
        { "embedded link", u"Walk along the \uFFFC and watch.", 1, 0, false },
        { "embedded label", u"\uFFFC: ", 1, 1, false },
        { "no children", u"plain", 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtSpiText::childrenHoldInlineText(c.text, c.children, c.textChildren), c.held);
    }
}

TEST(AtSpiRolesTest, RolesMapToTheNamesTheExtractionAsksFor)
{
    using namespace AtSpiRoles;
    struct Case
    {
        std::uint32_t role;
        bool multiLine;
        std::u16string_view xmlRoles;
        std::u16string_view expectedRole;
        std::u16string_view expectedSubrole;
    };
    const Case cases[] = {
        { Label, false, {}, u"AXStaticText", {} },
        { Text, false, {}, u"AXTextField", {} },
        { Text, true, {}, u"AXTextArea", {} },
        { Entry, true, {}, u"AXTextArea", {} },
        { PasswordText, false, {}, u"AXTextField", u"AXSecureTextField" },
        { DocumentWeb, false, {}, u"AXWebArea", {} },
        { Heading, false, {}, u"AXHeading", {} },
        { Link, false, {}, u"AXLink", {} },
        { Table, false, {}, u"AXTable", {} },
        { TableRow, false, {}, u"AXRow", {} },
        { TableCell, false, {}, u"AXCell", {} },
        { Frame, false, {}, u"AXWindow", u"AXStandardWindow" },
        { Application, false, {}, u"AXApplication", {} },
        { ScrollPane, false, {}, u"AXScrollArea", {} },
        { Landmark, false, u"main", u"AXGroup", u"AXLandmarkMain" },
        { Landmark, false, u"navigation region", u"AXGroup", u"AXLandmarkNavigation" },
        { 109, false, {}, u"AXGroup", u"AXDocumentArticle" },
        { 43, false, {}, u"AXButton", {} },
        { Panel, false, {}, u"AXGroup", {} },
        { Paragraph, false, {}, u"AXGroup", {} },
        { 999, false, {}, u"AXGroup", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const auto mapping = map(c.role, c.multiLine, c.xmlRoles);
        EXPECT_EQ(mapping.role, c.expectedRole);
        EXPECT_EQ(mapping.subrole, c.expectedSubrole);
    }
    EXPECT_EQ(map(Paragraph).shape, Shape::TextContainer);
    EXPECT_EQ(map(TableCell).shape, Shape::NamedItem);
    EXPECT_TRUE(needsStates(Text));
    EXPECT_FALSE(needsStates(Label));
    EXPECT_TRUE(hasState(1U << 17, 0, MultiLine));
    EXPECT_FALSE(hasState(0, 1U << 1, MultiLine));
}

} // namespace
