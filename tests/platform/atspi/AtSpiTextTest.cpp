#include "ax/AtSpiText.h"
#include "ax/AtSpiBus.h"
#include "ax/AtSpiNodes.h"
#include "ax/AtSpiRoles.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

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

// Characters laid out as GTK 4 reports them in window coordinates: 9 points wide, lines 17 tall
// every 20 points from y = 61, a line break as a zero-width box at the end of its line.
class LaidOutText
{
public:
    explicit LaidOutText(const std::vector<std::u16string>& lines)
    {
        double top = 61;
        for (const auto& line : lines) {
            double left = 12;
            for (const auto c : line) {
                const double width = c == u'\n' ? 0 : 9;
                boxes.emplace_back(left, top, width, 17);
                left += width;
            }
            top += 20;
        }
    }
    std::optional<std::vector<ScreenRect>> boxesOf(const std::vector<std::int64_t>& offsets)
    {
        ++rounds;
        std::vector<ScreenRect> out;
        for (const auto offset : offsets) {
            if (offset == broken) {
                return std::nullopt;
            }
            repeats += asked.insert(offset).second ? 0 : 1;
            out.push_back(boxes.at(static_cast<std::size_t>(offset)));
        }
        return out;
    }
    std::optional<std::int64_t> at(ScreenPoint point)
    {
        return AtSpiText::offsetAtPoint(static_cast<std::int64_t>(boxes.size()), point,
            [this](const std::vector<std::int64_t>& offsets) { return boxesOf(offsets); });
    }

    // Starts a count of rounds and of boxes asked for again.
    void restart()
    {
        rounds = 0;
        repeats = 0;
        asked.clear();
    }

    std::vector<ScreenRect> boxes;
    std::int64_t broken = -1;
    int rounds = 0;
    int repeats = 0;
    std::set<std::int64_t> asked;
};

// Evince gives a line break an empty box at its line's bottom right corner, a point below the top
// of the next line: the point on the next line's words still finds them, not the line break.
TEST(AtSpiTextTest, EmptyBoxOfALineBreakAnswersAsTheCharacterBeforeIt)
{
    LaidOutText text({ u"plain words\n", u"harbour lights" });
    for (auto& box : text.boxes) {
        box = ScreenRect(box.minX(), box.minY(), box.width(), 16);
    }
    text.boxes[11] = ScreenRect(text.boxes[10].maxX(), text.boxes[10].maxY(), 0, 0); // the break
    for (std::size_t i = 12; i < text.boxes.size(); ++i) {
        text.boxes[i] = ScreenRect(text.boxes[i].minX(), text.boxes[10].maxY() - 1, 9, 16);
    }
    const double y = text.boxes[12].midY();
    for (const std::int64_t offset : { 12, 14, 15 }) {
        SCOPED_TRACE(offset);
        text.restart();
        EXPECT_EQ(text.at({ text.boxes[static_cast<std::size_t>(offset)].minX() + 3, y }), offset);
    }
}

TEST(AtSpiTextTest, CharacterAtAPointFromCharacterBoxes)
{
    // A paragraph wrapped over two lines, an empty line, and a last line.
    LaidOutText text({ u"The harbour opens ", u"at dawn.\n", u"\n", u"Boats." });
    struct Case
    {
        const char* what;
        ScreenPoint point;
        std::int64_t offset;
    };
    const Case cases[] = {
        { "a word of the first line", { 12 + 4 * 9 + 3, 70 }, 4 }, // "harbour"
        { "the wrapped line", { 12 + 3 * 9 + 1, 90 }, 21 }, // "dawn"
        { "right of a line's end", { 600, 90 }, 26 }, // its line break
        { "left of a line", { 2, 90 }, 18 }, { "the empty line", { 40, 110 }, 27 },
        { "the last line", { 12 + 9 + 1, 122 }, 29 }, { "between two lines", { 30, 79.5 }, 2 }, // on the line above
        { "above the text", { 30, 10 }, 0 }, { "below the text", { 30, 500 }, 30 }, // on the last line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        text.restart();
        EXPECT_EQ(text.at(c.point), c.offset);
        // Two rounds over 34 characters find the line; the boxes known by then leave one round
        // for the character on it. No box is asked for twice.
        EXPECT_LE(text.rounds, 3);
        EXPECT_EQ(text.repeats, 0);
    }
}

TEST(AtSpiTextTest, CharacterAtAPointInALongText)
{
    // 200 lines of 50 characters: a few rounds each way, whatever the length.
    std::vector<std::u16string> lines(200, std::u16string(49, u'x') + u"\n");
    LaidOutText text(lines);
    for (const std::int64_t line : { 0, 1, 77, 199 }) {
        for (const std::int64_t column : { 0, 13, 48 }) {
            SCOPED_TRACE(std::to_string(line) + ":" + std::to_string(column));
            text.restart();
            EXPECT_EQ(
                text.at({ 12.0 + 9.0 * static_cast<double>(column) + 4.5, 69.0 + 20.0 * static_cast<double>(line) }),
                line * 50 + column);
            EXPECT_LE(text.rounds, 4 + 2); // four to find the line among 10000 characters, two on it
            EXPECT_EQ(text.repeats, 0);
        }
    }
}

TEST(AtSpiTextTest, CharacterAtAPointOnALineEndingInABoxWithoutHeight)
{
    // Some toolkits give the last character (a line break, the end) a box without height.
    LaidOutText text({ u"Ab\n", u"Cd" });
    const auto last = text.boxes.back();
    text.boxes.back() = ScreenRect(last.minX(), last.minY(), last.width(), 0);
    EXPECT_EQ(text.at({ 600, 85 }), 4);
    EXPECT_EQ(text.at({ 2, 85 }), 3);
    EXPECT_EQ(text.at({ 12 + 9 + 1, 85 }), 4);
}

TEST(AtSpiTextTest, CharacterAtAPointGivesUpWithoutBoxes)
{
    LaidOutText text({ u"One line of text." });
    text.broken = 8; // among the first boxes asked
    EXPECT_EQ(text.at({ 30, 70 }), std::nullopt);
    LaidOutText empty({});
    EXPECT_EQ(empty.at({ 30, 70 }), std::nullopt);
}

TEST(AtSpiTextTest, CharacterAtAPointOnlyForCountsOfTheProtocolsRange)
{
    // One line of characters each one point wide: the character at x is x.
    constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    const struct
    {
        const char* name;
        std::int64_t count;
        std::optional<std::int64_t> offset;
    } cases[] = {
        { "the largest count", kMaxCount, kMaxCount - 5 },
        { "one more", kMaxCount + 1, std::nullopt },
        { "a count that overflows the probes", std::numeric_limits<std::int64_t>::max(), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> asked;
        const auto offset = AtSpiText::offsetAtPoint(
            c.count, { double(kMaxCount - 5) + 0.5, 5 }, [&asked](const std::vector<std::int64_t>& offsets) {
                asked.insert(asked.end(), offsets.begin(), offsets.end());
                std::vector<ScreenRect> boxes;
                for (const auto offset : offsets) {
                    boxes.emplace_back(double(offset), 0, 1, 10);
                }
                return std::optional(boxes);
            });
        EXPECT_EQ(offset, c.offset);
        if (!c.offset) {
            EXPECT_TRUE(asked.empty());
        }
        for (const auto offset : asked) {
            ASSERT_TRUE(offset >= 0 && offset < c.count) << offset;
        }
    }
}

TEST(AtSpiMessageTest, IntegersOutsideTheProtocolsRangeAreNoAnswer)
{
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct
    {
        const char* name;
        QVariant answer;
        std::optional<std::int32_t> value;
    } cases[] = {
        { "int", QVariant(int(42)), 42 },
        { "largest int", QVariant(kMax), kMax },
        { "smallest int", QVariant(kMin), kMin },
        { "int16", QVariant::fromValue(short(-7)), -7 },
        { "byte", QVariant::fromValue(uchar(200)), 200 },
        { "uint in range", QVariant(uint(kMax)), kMax },
        { "uint past int", QVariant(uint(kMax) + 1), std::nullopt },
        { "int64 in range", QVariant(qlonglong(9)), 9 },
        { "int64 past int", QVariant(qlonglong(kMax) + 1), std::nullopt },
        { "int64 below int", QVariant(qlonglong(kMin) - 1), std::nullopt },
        { "largest int64", QVariant(std::numeric_limits<qlonglong>::max()), std::nullopt },
        { "largest uint64", QVariant(std::numeric_limits<qulonglong>::max()), std::nullopt },
        { "double", QVariant(12.0), std::nullopt },
        { "huge double", QVariant(1e300), std::nullopt },
        { "text", QVariant(QStringLiteral("12")), std::nullopt },
        { "no answer", QVariant(), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtSpiMessage::int32(c.answer), c.value);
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
        { 60, false, {}, u"AXTextArea", u"AXTerminal" }, // terminal
        { DocumentWeb, false, {}, u"AXWebArea", {} },
        { DocumentFrame, false, {}, u"AXWebArea", {} },
        { DocumentText, false, {}, u"AXWebArea", {} },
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

namespace {

TEST(AtSpiToolkitTest, WhatEachToolkitSaysRightAndWrong)
{
    struct Case
    {
        const char* toolkit;
        const char* version;
        const char* application;
        AtSpiOffsetUnit unit;
        bool positionsInWindow;
        bool answersPoints;
        bool textInDevicePixels;
    };
    const Case cases[] = {
        { "GTK", "3.24.38", "mousepad", AtSpiOffsetUnit::CodePoint, false, true, false },
        { "GTK", "4.8.3", "gnome-text-editor", AtSpiOffsetUnit::CodePoint, true, false, false },
        { "Qt", "5.15.8", "FeatherPad", AtSpiOffsetUnit::Utf16, false, true, false },
        // Frames in GTK's scale, hit tests and character boxes in the screen's pixels.
        { "Gecko", "115.6.0", "Firefox", AtSpiOffsetUnit::CodePoint, false, true, true },
        // LibreOffice says it is GTK 3: its own name tells it apart.
        { "gtk", "3.24.38", "soffice", AtSpiOffsetUnit::CodePoint, true, true, false },
        { "", "", "", AtSpiOffsetUnit::CodePoint, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.toolkit) + " " + c.application);
        const auto traits = atspi::toolkitTraits(
            QString::fromLatin1(c.toolkit), QString::fromLatin1(c.version), QString::fromLatin1(c.application));
        EXPECT_EQ(traits.unit, c.unit);
        EXPECT_EQ(traits.positionsInWindow, c.positionsInWindow);
        EXPECT_EQ(traits.answersPoints, c.answersPoints);
        EXPECT_EQ(traits.textInDevicePixels, c.textInDevicePixels);
    }
}

} // namespace
