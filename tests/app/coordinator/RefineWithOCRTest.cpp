#include "coordinator/RefineWithOCR.h"

#include "TextAlignment.h"
#include "TextLookupHarness.h"
#include "extraction/AXCursorResult.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace sayloft {
namespace {

using test::screenLine;
using test::texts;

// The blocks of a leaf from an offset on (the rest of the leaf, then one more), recording the offsets asked for.
QCoro::Task<std::vector<ReadingBlock>> restOfLeaf(
    std::u16string leaf, std::shared_ptr<std::vector<std::int64_t>> asked, bool empty, std::int64_t offset)
{
    asked->push_back(offset);
    if (empty)
        co_return std::vector<ReadingBlock> {};
    co_return std::vector<ReadingBlock> { makeBlock(leaf.substr(std::size_t(offset)), BlockRole::Body, std::nullopt, 0),
        makeBlock(u"Following leaf.", BlockRole::Body, std::nullopt, 1) };
}

QCoro::Task<std::vector<std::optional<ScreenRect>>> boxesAt(
    std::map<std::int64_t, ScreenRect> boxes, std::vector<std::int64_t> offsets)
{
    std::vector<std::optional<ScreenRect>> out;
    for (const std::int64_t offset : offsets)
        out.push_back(boxes.contains(offset) ? std::optional<ScreenRect>(boxes.at(offset)) : std::nullopt);
    co_return out;
}

class RefineWithOCRTest : public ::testing::Test
{
protected:
    RefineWithOCRTest() { window = h.addWindow(42, ScreenRect(0, 0, 1000, 800), "com.example.Browser"); }

    // `boxes`, when given, are the character boxes the hint tells, by offset.
    test::TaskOutcome<TextLookup::Refinement> refine(std::u16string leaf, ScreenPoint pointer, bool noBlocks = false,
        std::optional<std::map<std::int64_t, ScreenRect>> boxes = std::nullopt)
    {
        AnchorRefinementHint hint { leaf, leafFrame,
            [leaf, asked = asked, noBlocks](std::int64_t offset) { return restOfLeaf(leaf, asked, noBlocks, offset); },
            {} };
        if (boxes)
            hint.characterBoxes
                = [boxes = *boxes](std::vector<std::int64_t> offsets) { return boxesAt(boxes, std::move(offsets)); };
        return test::awaitTask(TextLookup::refineWithOCR(hint, window, pointer, h.services()));
    }

    // Refines `leaf`, whose pointed run of 5 words stands in 2 places, at (110, 400) with `boxes`: the
    // reading starts at `start` (the rest of the leaf from it), or the window is read when it is
    // absent, and the one trace line ends in `trace`.
    void expectStart(const std::u16string& leaf, const std::optional<std::map<std::int64_t, ScreenRect>>& boxes,
        std::optional<std::int64_t> start, const std::string& trace)
    {
        asked->clear();
        h.ax.traces.clear();
        const auto outcome = refine(leaf, { 110, 400 }, false, boxes);
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->readWindow, !start);
        ASSERT_EQ(outcome.value->start.has_value(), start.has_value());
        if (start) {
            EXPECT_EQ(*asked, std::vector<std::int64_t> { *start });
            EXPECT_EQ(texts(outcome.value->start->blocks).front(), leaf.substr(std::size_t(*start)));
        }
        EXPECT_EQ(
            h.ax.traces, std::vector<std::string> { "ocr-align: word run (5 words) found in 2 places, " + trace });
    }

    // Shows `lines` in the window, every word drawn as a block of ink where the recogniser finds it.
    void show(const std::vector<OCRLine>& lines)
    {
        std::vector<test::Shade> ink;
        for (const OCRLine& shown : lines) {
            for (const OCRWord& word : shown.words)
                ink.push_back({ word.rect, 0 });
        }
        h.capture.setWindowImage(window.windowID, test::windowImage(1000, 800, ink));
        h.recognizer.setLines(lines);
    }

    test::TextLookupHarness h;
    TargetWindow window;
    ScreenRect leafFrame { 100, 380, 800, 40 };
    std::shared_ptr<std::vector<std::int64_t>> asked = std::make_shared<std::vector<std::int64_t>>();
};

TEST(RefineWithOCRGeometry, StripAroundThePointerAcrossTheLeaf)
{
    EXPECT_EQ(TextLookup::refinementStrip(ScreenRect(100, 380, 800, 40), { 150, 400 }), ScreenRect(96, 370, 808, 60));
    EXPECT_EQ(TextLookup::refinementStrip(ScreenRect(-20, 0, 50, 10), { 0, 5 }), ScreenRect(-24, -25, 58, 60));
}

TEST(RefineWithOCRGeometry, LineUnderThePointer)
{
    const ScreenPoint pointer { 150, 400 };
    const struct
    {
        const char* name;
        std::vector<ScreenRect> lines;
        std::optional<std::size_t> under;
    } cases[] = {
        { "no lines", {}, std::nullopt },
        { "pointer inside", { ScreenRect(100, 390, 300, 16) }, 0 },
        { "8 high, 9 away", { ScreenRect(100, 383, 300, 8) }, std::nullopt },
        { "8 high, 7 away", { ScreenRect(100, 385, 300, 8) }, 0 },
        { "4 high, 7 away", { ScreenRect(100, 407, 300, 4) }, 0 },
        { "20 high, 19 away", { ScreenRect(100, 361, 300, 20) }, 0 },
        { "20 high, 20 away", { ScreenRect(100, 360, 300, 20) }, std::nullopt },
        { "the nearer of two", { ScreenRect(100, 370, 300, 16), ScreenRect(100, 402, 300, 16) }, 1 },
        { "equally near: the first", { ScreenRect(100, 378, 300, 16), ScreenRect(100, 406, 300, 16) }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OCRLine> lines;
        for (const ScreenRect& rect : c.lines)
            lines.push_back(OCRLine { u"words", rect, 0.9f, {} });
        EXPECT_EQ(TextLookup::lineUnderPointer(lines, pointer), c.under);
    }
}

// A strip image of one pixel a point at (100, 370): a bar of ink across rows 2 to 14 (a line
// above whose spaces lie elsewhere), and on rows 25 to 39 words of four 5-pixel letters 2 pixels
// apart, 10 pixels between words, from x 8 on as far as the width allows. The pointed words are
// recognised first when they are worth it, in two halves side by side; no word is ever cut, and of
// the rows only the pointed line's are taken, with 8 blank rows (half its height) above and below it.
TEST(RefineWithOCRGeometry, PointedWordsPart)
{
    constexpr int kHeight = 60;
    constexpr int kWordWidth = 26;
    constexpr int kPitch = 36;
    const auto wordStart = [](int word) { return 8 + word * kPitch; };
    const struct
    {
        const char* name;
        int width;
        ScreenPoint pointer;
        std::optional<std::pair<int, int>> wordsInside; // first and last word wholly inside
        int words = 99; // at most this many on the pointed line
    } cases[] = {
        { "on a word: it and the four after it", 600, { 100 + 93, 402 }, std::pair { 2, 6 } },
        { "in a space: the word before it and five after it", 600, { 100 + 111, 402 }, std::pair { 2, 7 } },
        { "8 points under the line", 600, { 100 + 93, 370 + 39 + 8 }, std::pair { 2, 6 } },
        { "14 points under a line 15 high", 600, { 100 + 93, 370 + 39 + 14 }, std::pair { 2, 6 } },
        { "15 points under it: no line", 600, { 100 + 93, 370 + 39 + 15 }, std::nullopt },
        { "near the end: to the end of the line", 600, { 100 + 486, 402 }, std::pair { 13, 15 } },
        { "a short line: to its end, not the image's", 600, { 100 + 12, 402 }, std::pair { 0, 3 }, 4 },
        { "two words: not cut", 600, { 100 + 12, 402 }, std::pair { 0, 1 }, 2 },
        { "most of the width: the whole strip", 220, { 100 + 12, 402 }, std::nullopt },
        { "outside the image", 600, { 90, 402 }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::Shade> shades { { ScreenRect(0, 2, c.width, 13), 0 } };
        int words = 0;
        for (; words < c.words && wordStart(words) + kWordWidth <= c.width; ++words) {
            for (int letter = 0; letter < 4; ++letter)
                shades.push_back({ ScreenRect(wordStart(words) + letter * 7, 25, 5, 15), 0 });
        }
        const RgbaImage image = test::windowImage(c.width, kHeight, shades);
        const auto span = TextLookup::pointedWordsPart(image, ScreenRect(100, 370, c.width, kHeight), c.pointer);
        ASSERT_EQ(span.has_value(), c.wordsInside.has_value());
        if (!span)
            continue;
        EXPECT_EQ(span->part.y0, 25 - 8);
        EXPECT_EQ(span->part.y1, 40 + 8);
        int leftOfCut = 0;
        for (int word = 0; word < words; ++word) {
            const bool inside = span->part.x0 <= wordStart(word) && wordStart(word) + kWordWidth <= span->part.x1;
            const bool outside = wordStart(word) + kWordWidth <= span->part.x0 || span->part.x1 <= wordStart(word);
            EXPECT_TRUE(inside || outside) << "word " << word << " cut";
            EXPECT_EQ(inside, c.wordsInside->first <= word && word <= c.wordsInside->second) << "word " << word;
            EXPECT_FALSE(wordStart(word) < span->cut && span->cut < wordStart(word) + kWordWidth) << "word " << word;
            leftOfCut += inside && wordStart(word) + kWordWidth <= span->cut ? 1 : 0;
        }
        // Halves of three words or more, as even as the words allow; two words stay whole.
        const int inside = c.wordsInside->second - c.wordsInside->first + 1;
        if (inside >= 3) {
            EXPECT_LE(std::abs(2 * leftOfCut - inside), 1);
        } else {
            EXPECT_EQ(span->cut, 0);
        }
    }
}

TEST_F(RefineWithOCRTest, TheWordsFromThePointedOneAreFoundInTheLeaf)
{
    const std::u16string leaf = u"Before it. alpha beta gamma delta epsilon zeta eta. After it 😀.";
    // 8 points a character from x 100: "gamma" spans 188 to 228, "eta." ends at 396.
    h.recognizer.setLines({ screenLine(u"alpha beta gamma delta epsilon zeta eta.", 100, 392) });
    const struct
    {
        const char* name;
        double x;
        std::int64_t offset;
    } cases[] = {
        { "on a word", 200, 22 },
        { "between words: the next one", 183, 22 },
        { "right of every word: the first", 700, 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked->clear();
        const auto outcome = refine(leaf, { c.x, 400 });
        ASSERT_TRUE(outcome.value && outcome.value->start);
        EXPECT_EQ(*asked, std::vector<std::int64_t> { c.offset });
        EXPECT_EQ(texts(outcome.value->start->blocks).front(), leaf.substr(std::size_t(c.offset)));
        EXPECT_EQ(outcome.value->start->precision, AnchorPrecision::Word);
    }
    EXPECT_EQ(h.recognizer.levels(), std::vector<RecognitionLevel>(3, RecognitionLevel::Fast));
    EXPECT_EQ(h.captured(), std::vector<ScreenRect>(3, ScreenRect(96, 370, 808, 60)));
}

TEST_F(RefineWithOCRTest, NothingWhenTheWordsCannotBePlaced)
{
    const std::u16string twice = u"one two three four five six. one two three four five six. And the leaf ends with "
                                 u"more than sixty characters 😀 of text.";
    const struct
    {
        const char* name;
        std::vector<OCRLine> lines;
        bool excerpts;
        std::vector<std::string> traces;
    } cases[] = {
        { "no line under the pointer", { screenLine(u"one two three four five", 100, 383, 8, 8) }, false,
            { "ocr-align: 1 lines in strip, none under pointer" } },
        { "a line without words", { OCRLine { u"", ScreenRect(100, 392, 300, 16), 0.9f, {} } }, false,
            { "ocr-align: 1 lines in strip, none under pointer" } },
        { "run found nowhere", { screenLine(u"one two three seven eight", 100, 392) }, false,
            { "ocr-align: word run (5 words) not uniquely found in leaf (119 chars)" } },
        { "run found nowhere, excerpts allowed", { screenLine(u"one two three seven eight", 100, 392) }, true,
            { "ocr-align: word run (5 words) not uniquely found in leaf (119 chars)",
                "ocr-align excerpt: run=\"one two three seven eight\" leaf=\"one two three four five six. one two "
                "three four five six. An\"" } },
    };
    ASSERT_EQ(twice.size(), 119u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.ax.traces.clear();
        h.ax.excerpts = c.excerpts;
        h.recognizer.setLines(c.lines);
        const auto outcome = refine(twice, { 110, 400 });
        ASSERT_TRUE(outcome.value);
        EXPECT_FALSE(outcome.value->start);
        EXPECT_FALSE(outcome.value->readWindow);
        EXPECT_EQ(h.ax.traces, c.traces);
    }
    EXPECT_TRUE(asked->empty());
}

// Words that stand in several places of the leaf: the place the application draws under the pointer
// is read from; where its character boxes cannot tell, the window is read instead.
TEST_F(RefineWithOCRTest, RepeatedWordsArePlacedByTheirCharacterBoxes)
{
    const std::u16string leaf = u"one two three four five six. one two three four five six. The end.";
    // The strip shows the run at x 100, 8 points a character, on the line from y 392 to 408.
    h.recognizer.setLines({ screenLine(u"one two three four five six", 100, 392) });
    const ScreenRect onLine(100, 392, 8, 16);
    const ScreenRect lineAbove(100, 372, 8, 16);
    const ScreenRect lineBelow(100, 412, 8, 16);
    const struct
    {
        const char* name;
        std::optional<std::map<std::int64_t, ScreenRect>> boxes; // of offsets 0 and 29
        std::optional<std::int64_t> start;
        std::string trace;
    } cases[] = {
        { "the second under the pointer", std::map<std::int64_t, ScreenRect> { { 0, lineAbove }, { 29, onLine } }, 29,
            "place 2 under the pointer" },
        { "the first under the pointer", std::map<std::int64_t, ScreenRect> { { 0, onLine }, { 29, lineBelow } }, 0,
            "place 1 under the pointer" },
        { "both drawn on the first line, as Qt 5 draws them",
            std::map<std::int64_t, ScreenRect> { { 0, onLine }, { 29, onLine } }, std::nullopt,
            "none placed under the pointer: the window is read" },
        { "the second drawn above the first", std::map<std::int64_t, ScreenRect> { { 0, onLine }, { 29, lineAbove } },
            std::nullopt, "none placed under the pointer: the window is read" },
        { "a box missing", std::map<std::int64_t, ScreenRect> { { 29, onLine } }, std::nullopt,
            "none placed under the pointer: the window is read" },
        { "no boxes told", std::nullopt, std::nullopt, "none placed under the pointer: the window is read" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectStart(leaf, c.boxes, c.start, c.trace));
    }
}

// Words that stand in several places, drawn by an application whose character boxes cannot tell
// them apart (Qt 5 draws every box of a paragraph on its first line): the words the strip shows
// around the run, on its line and the lines above and below, choose the place when they stand
// around one place alone.
TEST_F(RefineWithOCRTest, RepeatedWordsArePlacedByTheStripsLinesAroundThem)
{
    const std::u16string leaf = u"When the tide comes in, the water covers the steps below the old boathouse. 😀 "
                                u"When the tide comes in, the water covers the steps below the fish market. The end.";
    const std::int64_t first = std::int64_t(leaf.find(u"the water"));
    const std::int64_t second = std::int64_t(leaf.find(u"the water", std::size_t(first) + 1));
    const ScreenRect onLine(100, 392, 8, 16);
    const std::map<std::int64_t, ScreenRect> qtBoxes { { first, onLine }, { second, onLine } };
    const std::string found = "ocr-align: word run (5 words) found in 2 places, ";
    const struct
    {
        const char* name;
        std::vector<std::u16string> lines; // 20 points apart
        double top = 392; // of the first line; the pointed one lies at 392
        std::optional<std::int64_t> start;
        std::string trace;
    } cases[] = {
        { "the rest of the pointed line", { u"the water covers the steps below the fish market." }, 392, second,
            "place 2 by the strip's lines around it" },
        { "the line below", { u"the water covers the steps below the", u"fish market. The end." }, 392, second,
            "place 2 by the strip's lines around it" },
        { "the line below, the first place", { u"the water covers the steps below the", u"old boathouse. When" }, 392,
            first, "place 1 by the strip's lines around it" },
        { "the line above", { u"boathouse. 😀 When the tide comes in,", u"the water covers the steps below the" }, 372,
            second, "place 2 by the strip's lines around it" },
        { "nothing around the run that differs", { u"the water covers the steps below the" }, 392, std::nullopt,
            "none placed under the pointer: the window is read" },
        { "the word that differs misread", { u"the water covers the steps below the flsh market." }, 392, std::nullopt,
            "none placed under the pointer: the window is read" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked->clear();
        h.ax.traces.clear();
        h.recognizer.setLines(test::screenLines(c.lines, 100, c.top));
        const auto outcome = refine(leaf, { 110, 400 }, false, qtBoxes);
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->readWindow, !c.start);
        ASSERT_EQ(outcome.value->start.has_value(), c.start.has_value());
        if (c.start) {
            EXPECT_EQ(*asked, std::vector<std::int64_t> { *c.start });
        }
        EXPECT_EQ(h.ax.traces, std::vector<std::string> { found + c.trace });
    }
}

// Words that stand in several places, in a view whose character boxes cannot tell them apart: the
// words around them are recognised, the rest of the pointed line first, then the lines above and
// below, a line on each side at a time, from the strip's image while it shows more and then from one
// image of the view, and only while the place is in doubt; the reading goes on from the place they
// tell rather than from the window's image. Words that stand in one place need no more than their
// own part of the pointed line.
TEST_F(RefineWithOCRTest, RepeatedWordsArePlacedByAsFewWordsAroundThemAsTellThePlace)
{
    const std::u16string leaf = u"Section one. Visitors ask where the path goes, and the answer is the same. When the "
                                u"tide comes in. Section two. Visitors ask where the path goes, and the answer is the "
                                u"same. When the tide comes in. The end 😀.";
    const std::int64_t first = std::int64_t(leaf.find(u"Visitors"));
    const std::int64_t second = std::int64_t(leaf.find(u"Visitors", std::size_t(first) + 1));
    const ScreenRect onLine(100, 392, 8, 16);
    const std::map<std::int64_t, ScreenRect> qtBoxes { { first, onLine }, { second, onLine } };
    // The view is 400 points high; its lines lie 40 points apart, so that the strip shows the pointed one alone.
    leafFrame = ScreenRect(100, 200, 800, 400);
    const OCRLine pointed = screenLine(u"Visitors ask where the path goes,", 100, 392);
    const auto line = [](std::u16string text, double top) { return screenLine(std::move(text), 100, top); };
    const std::string found = "ocr-align: word run (5 words) found in 2 places, ";
    const ScreenRect strip(96, 370, 808, 60);
    const struct
    {
        const char* name;
        std::vector<OCRLine> lines;
        double x; // of the pointer, on the line at 392
        std::optional<std::int64_t> start;
        std::vector<std::string> traces;
        // The pointed words' two halves, then each part around them: a line on each side, the wider
        // in two where it is more than twice as wide as the other or alone.
        std::size_t recognitions;
        bool viewCaptured;
    } cases[] = {
        { "in one place: the pointed words alone", { line(u"Section one.", 352), pointed }, 110, first, {}, 2, false },
        { "the rest of the pointed line", { line(u"Section two. Visitors ask where the path goes,", 392) }, 210, second,
            { found + "place 2 by the words around it, 3 parts of the strip recognised" }, 5, false },
        { "the line above", { line(u"Section two.", 352), pointed, line(u"and the answer is the same.", 432) }, 110,
            second, { found + "place 2 by the words around it, 4 parts of the strip and the view recognised" }, 6,
            true },
        { "the line above, the first place", { line(u"Section one.", 352), pointed }, 110, first,
            { found + "place 1 by the words around it, 3 parts of the strip and the view recognised" }, 5, true },
        { "the lines far below",
            { pointed, line(u"and the answer is the same.", 432), line(u"When the tide comes in.", 472),
                line(u"The end.", 512), line(u"More after the end.", 552) },
            110, second, { found + "place 2 by the words around it, 7 parts of the strip and the view recognised" }, 9,
            true },
        { "nothing around the run that differs", { pointed, line(u"and the answer is the same.", 432) }, 110,
            std::nullopt, { found + "none placed under the pointer: the window is read" }, 5, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.lines);
        const std::size_t capturedBefore = h.captured().size();
        const std::size_t recognisedBefore = h.recognizer.levels().size();
        asked->clear();
        h.ax.traces.clear();
        // The first case's leaf holds the pointed words once.
        const std::u16string text = c.traces.empty() ? leaf.substr(0, std::size_t(second)) : leaf;
        const auto outcome = refine(text, { c.x, 400 }, false, qtBoxes);
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->readWindow, !c.start);
        ASSERT_EQ(outcome.value->start.has_value(), c.start.has_value());
        if (c.start) {
            EXPECT_EQ(*asked, std::vector<std::int64_t> { *c.start });
        }
        EXPECT_EQ(h.ax.traces, c.traces);
        EXPECT_EQ(h.recognizer.levels().size() - recognisedBefore, c.recognitions);
        const auto captured = h.captured();
        const std::vector<ScreenRect> regions(captured.begin() + std::ptrdiff_t(capturedBefore), captured.end());
        const std::vector<ScreenRect> expected
            = c.viewCaptured ? std::vector<ScreenRect> { strip, leafFrame } : std::vector<ScreenRect> { strip };
        EXPECT_EQ(regions, expected);
    }
}

// The texts of several applications on one screen are looked for across one strip: what was
// recognised of it for the first stays remembered for every later one, the third as the second.
TEST_F(RefineWithOCRTest, RememberedPartsServeEveryLaterTextAlike)
{
    const std::u16string leaf = u"Section one. Visitors ask where the path goes, and the answer is the same. When the "
                                u"tide comes in. Section two. Visitors ask where the path goes, and the answer is the "
                                u"same. When the tide comes in. The end 😀.";
    const std::int64_t second = std::int64_t(leaf.find(u"Visitors", leaf.find(u"Section two")));
    leafFrame = ScreenRect(100, 200, 800, 400);
    const std::vector<OCRLine> lines { screenLine(u"Section two.", 100, 352),
        screenLine(u"Visitors ask where the path goes,", 100, 392), screenLine(u"and the answer is the same.", 100, 432) };
    show(lines);
    const auto memory = std::make_shared<TextLookup::StripMemory>();
    for (int text = 1; text <= 3; ++text) {
        SCOPED_TRACE("text " + std::to_string(text));
        asked->clear();
        const std::size_t recognisedBefore = h.recognizer.levels().size();
        AnchorRefinementHint hint { leaf, leafFrame,
            [leaf, asked = asked](std::int64_t offset) { return restOfLeaf(leaf, asked, false, offset); }, {} };
        const auto outcome = test::awaitTask(TextLookup::refineWithOCR(hint, window, { 110, 400 }, h.services(), memory));
        ASSERT_TRUE(outcome.value && outcome.value->start);
        EXPECT_EQ(*asked, std::vector<std::int64_t> { second });
        if (text > 1) {
            EXPECT_EQ(h.recognizer.levels().size(), recognisedBefore) << "recognised again";
        }
    }
}

// A native Wayland window's text view may call the whole monitor its frame: the words around a
// repeated run are looked for within the pointed window's bounds alone, never in the window beside,
// whose line on the same row would otherwise join the pointed window's. Where the windows on the
// monitor are not known, the strip is recognised whole, and only the lines of the pointed line's
// column stand around it.
TEST_F(RefineWithOCRTest, TheWordsAroundARepeatedRunAreLookedForInThePointedWindowAlone)
{
    const std::u16string leaf = u"Section one. Visitors ask where the path goes, and the answer is the same. "
                                u"Section two. Visitors ask where the path goes, and the answer is the same 😀.";
    const std::int64_t second = std::int64_t(leaf.find(u"Visitors", leaf.find(u"Section two")));
    // The pointed window fills the monitor's left half; the window beside shows, on the row above
    // the pointer, the words that stand before the first place.
    const ScreenRect monitor(0, 0, 1000, 800);
    leafFrame = monitor;
    const std::vector<OCRLine> lines { screenLine(u"Section two.", 100, 372),
        screenLine(u"Visitors ask where the path goes,", 100, 392), screenLine(u"Section one.", 600, 372),
        screenLine(u"Visitors ask where the path goes,", 600, 392) };
    show(lines);
    const std::string found = "ocr-align: word run (5 words) found in 2 places, place 2 by ";
    const struct
    {
        const char* name;
        TextLookup::PointedWindow pointedWindow;
        ScreenRect bounds;
        std::string trace;
    } cases[] = {
        { "the pointed window named", TextLookup::PointedWindow::Known, ScreenRect(0, 0, 500, 800),
            "the words around it, 3 parts of the strip recognised" },
        { "no window named", TextLookup::PointedWindow::Unknown, monitor, "the strip's lines around it" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked->clear();
        h.ax.traces.clear();
        const std::size_t capturedBefore = h.captured().size();
        TargetWindow pointed = window;
        pointed.bounds = c.bounds;
        AnchorRefinementHint hint { leaf, leafFrame,
            [leaf, asked = asked](std::int64_t offset) { return restOfLeaf(leaf, asked, false, offset); }, {} };
        const auto outcome = test::awaitTask(
            TextLookup::refineWithOCR(hint, pointed, { 110, 400 }, h.services(), nullptr, c.pointedWindow));
        ASSERT_TRUE(outcome.value && outcome.value->start);
        EXPECT_EQ(*asked, std::vector<std::int64_t> { second });
        EXPECT_EQ(h.ax.traces, std::vector<std::string> { found + c.trace });
        // The strip alone, within the window.
        const auto captured = h.captured();
        EXPECT_EQ(std::vector<ScreenRect>(captured.begin() + std::ptrdiff_t(capturedBefore), captured.end()),
            std::vector<ScreenRect> { ScreenRect(0, 370, c.bounds.width(), 60) });
    }
}

TEST(RefineWithOCRPlaces, WhereARunStandsAndWhichPlaceIsPointedAt)
{
    EXPECT_EQ(TextAlignment::places({ u"the", u"Tide," }, u"The tide, then the tide; THE TIDE 😀 the"),
        (std::vector<std::int64_t> { 0, 15, 25 }));
    EXPECT_TRUE(TextAlignment::places({ u"..." }, u"the tide").empty());
    EXPECT_TRUE(TextAlignment::places({ u"ebb" }, u"the tide").empty());

    const ScreenPoint pointer { 150, 400 };
    const struct
    {
        const char* name;
        std::vector<std::optional<ScreenRect>> boxes;
        std::optional<std::size_t> pointed;
    } cases[] = {
        { "one on the pointer's line", { ScreenRect(140, 300, 8, 16), ScreenRect(140, 392, 8, 16) }, 1 },
        { "two on the line: the nearer left of the pointer",
            { ScreenRect(60, 392, 8, 16), ScreenRect(140, 392, 8, 16), ScreenRect(300, 392, 8, 16) }, 1 },
        { "begins just right of the pointer", { ScreenRect(160, 392, 8, 16) }, 0 },
        { "begins further right than its height", { ScreenRect(167, 392, 8, 16) }, std::nullopt },
        { "on no line of the pointer", { ScreenRect(140, 300, 8, 16), ScreenRect(140, 500, 8, 16) }, std::nullopt },
        { "out of the text's order", { ScreenRect(140, 392, 8, 16), ScreenRect(140, 300, 8, 16) }, std::nullopt },
        { "one on the same line further left", { ScreenRect(140, 392, 8, 16), ScreenRect(100, 392, 8, 16) },
            std::nullopt },
        { "a box missing", { std::nullopt, ScreenRect(140, 392, 8, 16) }, std::nullopt },
        { "no places", {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextLookup::pointedPlace(c.boxes, pointer), c.pointed);
    }
}

TEST_F(RefineWithOCRTest, NothingWhenTheHintHasNoBlocksFromThere)
{
    h.recognizer.setLines({ screenLine(u"alpha beta gamma delta", 100, 392) });
    const auto outcome = refine(u"Intro. alpha beta gamma delta.", { 110, 400 }, true);
    ASSERT_TRUE(outcome.value);
    EXPECT_FALSE(outcome.value->start);
    EXPECT_EQ(*asked, std::vector<std::int64_t> { 7 });
}

TEST_F(RefineWithOCRTest, ACaptureFailureIsPassedOn)
{
    h.capture.failNextCapture(CaptureError::PermissionDenied);
    const auto outcome = refine(u"alpha beta gamma", { 110, 400 });
    ASSERT_TRUE(test::readingError(outcome.error));
    EXPECT_EQ(*test::readingError(outcome.error), ReadingError(ReadingError::Kind::ScreenCapturePermissionNeeded));
}

} // namespace
} // namespace sayloft
