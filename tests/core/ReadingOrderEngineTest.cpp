#include "ReadingOrderEngine.h"

#include "RecognisedLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace sayloft;
using namespace sayloft::ReadingOrderEngine;
using test::loadRecognisedLines;
using test::recognisedLine;

namespace {

std::vector<std::u16string> texts(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> result;
    for (const ReadingBlock& block : blocks) {
        result.push_back(block.text);
    }
    return result;
}

OCRReadingResult success(const std::variant<OCRReadingResult, ReadingError>& outcome)
{
    if (const auto* error = std::get_if<ReadingError>(&outcome)) {
        ADD_FAILURE() << "failed with " << error->userMessage();
        return {};
    }
    return std::get<OCRReadingResult>(outcome);
}

std::optional<ReadingError::Kind> failure(const std::variant<OCRReadingResult, ReadingError>& outcome)
{
    if (const auto* error = std::get_if<ReadingError>(&outcome)) {
        return error->kind();
    }
    return std::nullopt;
}

// The centre of the first word box holding the given word, on the first line that has it.
ScreenPoint onWord(const std::vector<OCRLine>& lines, std::u16string_view word)
{
    for (const OCRLine& line : lines) {
        for (const OCRWord& w : line.words) {
            if (w.text == word) {
                return { w.rect.midX(), w.rect.midY() };
            }
        }
    }
    ADD_FAILURE() << "no such word";
    return {};
}

} // namespace

TEST(ReadingOrderEngineTest, LayoutOrdersFixtures)
{
    struct Case
    {
        std::string fixture;
        std::vector<std::u16string> paragraphs;
    };
    const Case cases[] = {
        { "two-columns",
            { u"Rivers carry water from the high hills down to the sea, cutting valleys as they go.",
                u"Most rivers begin as small streams that join together on their way down.",
                u"Lakes form where water collects in a hollow and cannot drain away quickly. Some are very deep.",
                u"A lake fed by a river often drains into another one further down." } },
        { "three-columns",
            { u"Weather: wind, clouds and rain across the land",
                u"The wind moves the air around us from places of high pressure to places where the pressure is low.",
                u"Clouds form when moist air rises and cools until the water vapour condenses into tiny drops of "
                u"water.",
                u"Rain falls when the tiny drops join and grow too heavy to float in the air any longer, and fall "
                u"down." } },
        { "sidebar",
            { u"The council met on Tuesday to discuss the new plans for the town centre.",
                u"Most members spoke in favour of the changes, and a final vote will take place next month.",
                u"Published by the Town Gazette, all rights reserved", u"Home World news Sport Weather" } },
        { "table",
            { u"Planets closest to the Sun:", u"Table with columns: Planet, Moons, Day length.",
                u"Mercury. Moons: 0, Day length: 1408 h.", u"Venus. Moons: 0, Day length: 5832 h.",
                u"Earth. Moons: 1, Day length: 24 h.", u"Earth is the only planet known to support life." } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(orderedParagraphTexts(loadRecognisedLines(c.fixture)), c.paragraphs);
    }
}

TEST(ReadingOrderEngineTest, RolesOfHeadingsListsAndTables)
{
    struct Case
    {
        std::string fixture;
        std::vector<BlockRole> roles;
    };
    const Case cases[] = {
        { "heading-paragraph", { BlockRole::Heading, BlockRole::Body } },
        { "list-items",
            { BlockRole::Body, BlockRole::ListItem, BlockRole::ListItem, BlockRole::ListItem, BlockRole::ListItem } },
        { "table",
            { BlockRole::Body, BlockRole::Table, BlockRole::Table, BlockRole::Table, BlockRole::Table,
                BlockRole::Body } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::vector<BlockRole> roles;
        const auto blocks = orderedBlocks(loadRecognisedLines(c.fixture));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            roles.push_back(blocks[i].role);
            EXPECT_EQ(blocks[i].sourceOrder, static_cast<std::int64_t>(i));
        }
        EXPECT_EQ(roles, c.roles);
    }
    EXPECT_EQ(orderedParagraphTexts(loadRecognisedLines("list-items")).back(),
        u"2. Wait until the light turns green and then let go.");
}

TEST(ReadingOrderEngineTest, ReadsFromThePointer)
{
    const auto headingParagraph = loadRecognisedLines("heading-paragraph");
    const auto twoColumns = loadRecognisedLines("two-columns");
    const auto table = loadRecognisedLines("table");
    const std::u16string body = u"Hold the reading key while you point at a word, and the text is read aloud from that "
                                u"word on. Let go of the key to stop.";
    struct Case
    {
        const char* name;
        const std::vector<OCRLine>& lines;
        ScreenPoint pointer;
        std::vector<std::u16string> blocks;
        AnchorPrecision precision;
        ConfidenceCategory confidence;
    };
    const Case cases[] = {
        { "on a word", headingParagraph, onWord(headingParagraph, u"point"),
            { u"point at a word, and the text is read aloud from that word on. Let go of the key to stop." },
            AnchorPrecision::Word, ConfidenceCategory::High },
        { "on the first word of a sentence", headingParagraph, onWord(headingParagraph, u"Let"),
            { u"Let go of the key to stop." }, AnchorPrecision::Sentence, ConfidenceCategory::Medium },
        { "left of a line", headingParagraph, { 10, 125 },
            { u"the text is read aloud from that word on. Let go of the key to stop." }, AnchorPrecision::Line,
            ConfidenceCategory::Medium },
        { "in the gap between words", headingParagraph, { 51, 107 }, // between "Hold" (to 48) and "the" (from 55)
            { u"the reading key while you point at a word, and the text is read aloud from that word on. Let go of "
              u"the key to stop." },
            AnchorPrecision::Word, ConfidenceCategory::High },
        { "on the heading", headingParagraph, onWord(headingParagraph, u"started"), { u"started", body },
            AnchorPrecision::Word, ConfidenceCategory::High },
        { "in the gutter between columns", twoColumns, { 313, 107 },
            { u"Lakes form where water collects in a hollow and cannot drain away quickly. Some are very deep.",
                u"A lake fed by a river often drains into another one further down." },
            AnchorPrecision::Line, ConfidenceCategory::Medium },
        { "on a table row", table, { 30, 143 },
            { u"Venus. Moons: 0, Day length: 5832 h.", u"Earth. Moons: 1, Day length: 24 h.",
                u"Earth is the only planet known to support life." },
            AnchorPrecision::Line, ConfidenceCategory::Medium },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OCRReadingResult result = success(read(c.lines, c.pointer));
        EXPECT_EQ(texts(result.blocks), c.blocks);
        EXPECT_EQ(result.precision, c.precision);
        EXPECT_EQ(result.confidence, c.confidence);
    }
}

TEST(ReadingOrderEngineTest, SkipsSidebarsAfterThePointedParagraph)
{
    const auto lines = loadRecognisedLines("sidebar");
    const ScreenPoint pointer = onWord(lines, u"Tuesday");
    const OCRReadingResult result = success(read(lines, pointer));
    EXPECT_EQ(texts(result.blocks),
        (std::vector<std::u16string> { u"Tuesday to discuss the new plans for the town centre.",
            u"Most members spoke in favour of the changes, and a final vote will take place next month.",
            u"Published by the Town Gazette, all rights reserved" }));
    // Reading positions: the pointed paragraph is 0, the sidebar (3) is left out.
    std::vector<std::int64_t> orders;
    for (const ReadingBlock& block : result.blocks) {
        orders.push_back(block.sourceOrder);
        EXPECT_EQ(block.bounds.has_value(), true);
    }
    EXPECT_EQ(orders, (std::vector<std::int64_t> { 0, 1, 2 }));

    Config keep;
    keep.skipSidebars = false;
    EXPECT_EQ(success(read(lines, pointer, keep)).blocks.back().text, u"Home World news Sport Weather");

    // Two lines, or lines of 28 characters on average, are no sidebar.
    std::vector<OCRLine> twoLines(lines.begin() + 2, lines.end());
    EXPECT_EQ(success(read(twoLines, pointer)).blocks.back().text, u"Sport Weather");
    std::vector<OCRLine> longLines = lines;
    longLines[0] = recognisedLine(std::u16string(109, u'x'), ScreenRect(500, 100, 60, 14));
    EXPECT_EQ(success(read(longLines, pointer)).blocks.size(), 4u);
    // The pointed block itself is always read, even when it looks like a sidebar.
    EXPECT_EQ(
        texts(success(read(lines, onWord(lines, u"Sport"))).blocks), std::vector<std::u16string> { u"Sport Weather" });
}

TEST(ReadingOrderEngineTest, Failures)
{
    const auto columns = loadRecognisedLines("two-columns");
    std::vector<OCRLine> unsure = columns;
    for (OCRLine& line : unsure) {
        line.confidence = 0.29f;
    }
    // Two lines of different blocks (heights 20 and 12 never join) ending at x 100, the pointer
    // right of both, level with the space between them: equally near and on the same side.
    const std::vector<OCRLine> stacked { recognisedLine(u"upper block", ScreenRect(0, 0, 100, 20)),
        recognisedLine(u"lower block", ScreenRect(0, 22, 100, 12)) };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<OCRLine> lines;
        ScreenPoint pointer;
        ReadingError::Kind kind;
    };
    const Case cases[] = {
        { "no lines", {}, { 0, 0 }, ReadingError::Kind::OcrFoundNothing },
        { "only blank lines", { recognisedLine(u" \t ", ScreenRect(0, 0, 50, 10)) }, { 0, 0 },
            ReadingError::Kind::OcrFoundNothing },
        { "all below the minimum confidence", unsure, { 30, 107 }, ReadingError::Kind::OcrFoundNothing },
        { "far from every line", columns, { 900, 900 }, ReadingError::Kind::NoReadableTextNearCursor },
        { "pointer not a number", columns, { nan, 107 }, ReadingError::Kind::NoReadableTextNearCursor },
        { "between two blocks on one side", stacked, { 130, 21 }, ReadingError::Kind::AmbiguousPosition },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(read(c.lines, c.pointer)), c.kind);
    }
}

TEST(ReadingOrderEngineTest, ReachAndChoiceBetweenBlocks)
{
    const std::vector<OCRLine> line { recognisedLine(u"reach test line", ScreenRect(0, 0, 150, 20)) };
    EXPECT_FALSE(failure(read(line, { 10, 35 }))); // 15 below a line 20 high
    EXPECT_EQ(failure(read(line, { 10, 36 })), ReadingError::Kind::NoReadableTextNearCursor);
    EXPECT_FALSE(failure(read(line, { 270, 10 }))); // 120 beside it
    EXPECT_EQ(failure(read(line, { 271, 10 })), ReadingError::Kind::NoReadableTextNearCursor);
    const std::vector<OCRLine> small { recognisedLine(u"tiny", ScreenRect(0, 0, 40, 8)) };
    EXPECT_FALSE(failure(read(small, { 100, 4 }))); // the 60-point horizontal floor
    EXPECT_EQ(failure(read(small, { 101, 4 })), ReadingError::Kind::NoReadableTextNearCursor);

    // A clear winner by distance: the rival scores at least max(8, a quarter of the best) more.
    // Upper line 0..100 (20 high), lower line 0..100 at y 22 (12 high); pointer right of both.
    const auto pick = [](double y) {
        const std::vector<OCRLine> lines { recognisedLine(u"upper block", ScreenRect(0, 0, 100, 20)),
            recognisedLine(u"lower block", ScreenRect(0, 22, 100, 12)) };
        const auto outcome = read(lines, { 130, y });
        return failure(outcome) ? std::u16string() : success(outcome).blocks.front().text;
    };
    EXPECT_EQ(pick(19), u"upper block"); // scores 30 and 42: 12 apart, beyond the margin of 8
    EXPECT_EQ(pick(22), u"lower block"); // scores 30 and 38: exactly the margin apart
    EXPECT_EQ(pick(21.5), std::u16string()); // scores 32 and 36: too close, both left of the pointer
}

TEST(ReadingOrderEngineTest, ConfidenceFollowsRecognitionAndPrecision)
{
    struct Case
    {
        float recognition;
        ConfidenceCategory expected;
    };
    const Case cases[] = { { 0.8f, ConfidenceCategory::Medium }, { 0.81f, ConfidenceCategory::High },
        { 0.5f, ConfidenceCategory::Low }, { 0.51f, ConfidenceCategory::Medium } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recognition);
        const std::vector<OCRLine> lines { recognisedLine(
            u"Read this second word", ScreenRect(0, 0, 210, 14), c.recognition) };
        const OCRReadingResult result = success(read(lines, onWord(lines, u"second")));
        EXPECT_EQ(result.precision, AnchorPrecision::Word);
        EXPECT_EQ(result.confidence, c.expected);
    }
}

TEST(ReadingOrderEngineTest, WordRangesCountFromBeforeTheTrim)
{
    // Recognised text with leading blanks: word ranges count them, boxes sit where the words are.
    const std::vector<OCRLine> lines { recognisedLine(u"      alpha beta gamma", ScreenRect(0, 0, 220, 14)),
        recognisedLine(u"  😀 smile and wave", ScreenRect(0, 18, 190, 14)) };
    struct Case
    {
        std::u16string word;
        std::u16string start;
    };
    const Case cases[] = { { u"beta", u"beta gamma 😀 smile and wave" }, { u"and", u"and wave" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.word));
        EXPECT_EQ(success(read(lines, onWord(lines, c.word))).blocks.front().text, c.start);
    }

    // A gutter split of such a line cuts at the words, not three units early.
    const std::vector<OCRLine> wide { recognisedLine(u"   left                    right", ScreenRect(0, 0, 320, 10)) };
    EXPECT_EQ(orderedParagraphTexts(wide), (std::vector<std::u16string> { u"left", u"right" }));
}

TEST(ReadingOrderEngineTest, TrimKeepsMissingAndOutlyingWordRanges)
{
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        Utf16Range recognised;
        Utf16Range kept;
    };
    // The line loses three leading blanks, so its word ranges move back by three.
    const Case cases[] = {
        { { 3, 5 }, { 0, 5 } },
        { { kNotFound, 0 }, { kNotFound, 0 } },
        { { kMin + 1, 5 }, { kMin, 5 } },
        { { kMin, 5 }, { kMin, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recognised.location);
        OCRLine line = recognisedLine(u"   alone", ScreenRect(0, 0, 80, 10));
        line.words.front().utf16Range = c.recognised;
        const auto blocks = layout({ line });
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].lines.front().words.front().utf16Range, c.kept);
    }
}

TEST(ReadingOrderEngineTest, PointerBeyondTheLastWordStartsThere)
{
    OCRLine line = recognisedLine(u"It has three words", ScreenRect(0, 0, 300, 14));
    // The box runs on past the last word (recognised boxes often do).
    line.words.back().rect = ScreenRect(line.words.back().rect.minX(), 0, 20, 14);
    EXPECT_EQ(success(read({ line }, { 290, 7 })).blocks.front().text, u"words");
}

TEST(ReadingOrderEngineTest, ConfidenceFilterIsInclusive)
{
    const OCRLine atMinimum = recognisedLine(u"kept", ScreenRect(0, 0, 40, 14), 0.3f);
    const OCRLine below = recognisedLine(u"dropped", ScreenRect(0, 40, 70, 14), std::nextafter(0.3f, 0.0f));
    OCRLine notANumber = recognisedLine(u"unknown", ScreenRect(0, 80, 70, 14));
    notANumber.confidence = std::numeric_limits<float>::quiet_NaN();
    OCRLine lost = recognisedLine(u"lost", ScreenRect(0, 120, 40, 14));
    lost = { lost.text, ScreenRect(std::numeric_limits<double>::infinity(), 120, 40, 14), 0.9f, {} };
    EXPECT_EQ(orderedParagraphTexts({ atMinimum, below, notANumber, lost }), std::vector<std::u16string> { u"kept" });
}

TEST(ReadingOrderEngineTest, RemovingInterfaceText)
{
    // Line centres at (50, 5), (50, 25) and (50, 45).
    const std::vector<OCRLine> lines { recognisedLine(u"title", ScreenRect(0, 0, 100, 10)),
        recognisedLine(u"button", ScreenRect(0, 20, 100, 10)), recognisedLine(u"text", ScreenRect(0, 40, 100, 10)) };
    const auto kept = [&](std::vector<ScreenRect> controls, std::optional<double> titleBar) {
        std::vector<std::u16string> result;
        for (const OCRLine& line : removingInterfaceText(lines, controls, titleBar)) {
            result.push_back(line.text);
        }
        return result;
    };
    using Texts = std::vector<std::u16string>;
    EXPECT_EQ(kept({}, std::nullopt), (Texts { u"title", u"button", u"text" }));
    EXPECT_EQ(kept({}, 5.0), (Texts { u"title", u"button", u"text" })); // centre on the edge stays
    EXPECT_EQ(kept({}, 5.5), (Texts { u"button", u"text" }));
    EXPECT_EQ(kept({ ScreenRect(50, 25, 10, 10) }, std::nullopt), (Texts { u"title", u"text" })); // left/top edge
    EXPECT_EQ(kept({ ScreenRect(40, 15, 10, 10) }, std::nullopt), (Texts { u"title", u"button", u"text" }));
    EXPECT_EQ(kept({ ScreenRect(0, 26, 100, 100) }, std::nullopt), (Texts { u"title", u"button" }));
}

TEST(ReadingOrderEngineTest, SingleColumn)
{
    struct Case
    {
        const char* name;
        std::vector<OCRLine> lines;
        bool single;
    };
    const Case cases[] = {
        { "heading over a paragraph", loadRecognisedLines("heading-paragraph"), true },
        { "two columns", loadRecognisedLines("two-columns"), false },
        { "a table", loadRecognisedLines("table"), false },
        { "no lines", {}, false },
        { "blocks touching at an edge",
            { recognisedLine(u"wide block of text", ScreenRect(0, 0, 200, 20)),
                recognisedLine(u"beside", ScreenRect(200, 100, 60, 10)) },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSingleColumn(c.lines), c.single);
    }
    EXPECT_TRUE(orderedBlocks({}).empty());
}

// A screen of two windows side by side whose windows are not known: read from the pointer on, the
// text beside (the other window's, the same words among it) is left out, the pointed column read on.
TEST(ReadingOrderEngineTest, ThePointedColumnAloneWhereTheBlocksBesideAreOtherWindows)
{
    const std::vector<OCRLine> lines = {
        recognisedLine(u"The causeway floods at high tide twice a day.", ScreenRect(20, 100, 520, 16)),
        recognisedLine(u"Walkers check the tables before they set out.", ScreenRect(20, 118, 510, 16)),
        recognisedLine(u"The causeway floods at high tide twice a day.", ScreenRect(700, 100, 520, 16)),
        recognisedLine(u"A second window shows the same document here.", ScreenRect(700, 118, 515, 16)),
        recognisedLine(u"The island keeps a small chapel and a farm.", ScreenRect(20, 300, 500, 16)),
        recognisedLine(u"Its lighthouse was built in the last century.", ScreenRect(700, 300, 505, 16)),
    };
    const ScreenPoint pointer = onWord(lines, u"tables");
    Config column;
    column.pointedColumnOnly = true;
    EXPECT_EQ(texts(success(read(lines, pointer, column)).blocks),
        (std::vector<std::u16string> {
            u"tables before they set out.", u"The island keeps a small chapel and a farm." }));
    const std::vector<std::u16string> everything = texts(success(read(lines, pointer)).blocks);
    EXPECT_NE(std::find(everything.begin(), everything.end(), u"Its lighthouse was built in the last century."),
        everything.end());
}
