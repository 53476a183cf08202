/*
 * Stands in for the self test's parts: the three pages are blank white images, recognition hands
 * back prebuilt lines for each page and advances a manual clock, and reading order goes to
 * ReadingOrderEngine unless a case scripts errors or a replacement. The scripting maps are keyed
 * by counters that start at 0 and grow with each recognition or read call. Calibration either
 * returns the preset paces at once or suspends on a shared gate until finishCalibration resumes
 * it, and the destructor releases a calibration still waiting with an empty result.
 */
#include "ScriptedSelfTestParts.h"

#include "Clock.h"
#include "ReadingOrderEngine.h"
#include "RecognisedLines.h"
#include "UnicodeText.h"
#include "VisualSelection.h"
#include "shell/selftest/SelfTest.h"

#include <algorithm>
#include <utility>

namespace sayloft::test {

namespace {

// Points per UTF-16 unit of a line and a line's height.
constexpr double kCharWidth = 8;
constexpr double kLineHeight = 18;

// A paragraph on two lines, broken after `firstLineWords` words, its first line's top-left at (x, y).
void addParagraph(std::vector<OCRLine>& lines, const std::u16string& text, std::size_t firstLineWords, double x,
    double y, double lineGap)
{
    // cut ends at the space after word number firstLineWords, each search starting past the last
    // space found: for "a b c d" and 2 words, cut goes 1 then 3, giving "a b" and "c d".
    std::size_t cut = 0;
    for (std::size_t word = 0; word < firstLineWords; ++word)
        cut = text.find(u' ', cut + 1);
    const std::u16string first = text.substr(0, cut);
    const std::u16string second = text.substr(cut + 1);
    // A box is kCharWidth points per UTF-16 unit wide, so a 40-unit line is 320 points wide.
    lines.push_back(recognisedLine(first, ScreenRect(x, y, kCharWidth * double(first.size()), kLineHeight)));
    lines.push_back(
        recognisedLine(second, ScreenRect(x, y + lineGap, kCharWidth * double(second.size()), kLineHeight)));
}

bool inside(const ScreenRect& inner, const ScreenRect& outer)
{
    // Edges count as inside, so a line touching the area's border is kept.
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX()
        && inner.maxY() <= outer.maxY();
}

} // namespace

ScriptedSelfTestParts::ScriptedSelfTestParts(ManualClock& clock)
    : page1Lines(sidebarPageLines())
    , page2Lines(columnPageLines())
    , page3Lines(highlightPageLines())
    , highlighted(SelfTest::kHighlightedSentence)
    , paces(risingPaces())
    , m_clock(clock)
{
}

ScriptedSelfTestParts::~ScriptedSelfTestParts()
{
    // A coroutine suspended in measurePaces is resumed here with empty paces, so it is not left
    // suspended after this object and its clock reference are gone.
    if (isCalibrationWaiting())
        finishCalibration({});
}

std::vector<OCRLine> ScriptedSelfTestParts::sidebarPageLines()
{
    std::vector<OCRLine> lines;
    const std::vector<std::u16string> paragraphs = SelfTest::sidebarPageParagraphs();
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        addParagraph(lines, paragraphs[i], 11, 60, 40 + 90 * double(i), 20);
    const std::vector<std::u16string> entries = SelfTest::sidebarPageEntries();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        // Entry j's box ends at 60 + 30j and its top is kLineHeight above, so entry 0 spans y 42
        // to 60.
        lines.push_back(recognisedLine(entries[j],
            ScreenRect(760, 60 + 30 * double(j) - kLineHeight, kCharWidth * double(entries[j].size()), kLineHeight)));
    }
    return lines;
}

std::vector<OCRLine> ScriptedSelfTestParts::columnPageLines()
{
    std::vector<OCRLine> lines;
    const std::vector<std::u16string> paragraphs = SelfTest::columnPageParagraphs();
    // Paragraphs are 88 points apart with 22 between their two lines and 15 words on the first.
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        addParagraph(lines, paragraphs[i], 15, 50, 30 + 88 * double(i), 22);
    return lines;
}

std::vector<OCRLine> ScriptedSelfTestParts::highlightPageLines()
{
    std::vector<OCRLine> lines;
    // The lines' tops are 50, 110 and 170, with the highlighted sentence in the middle.
    double top = 50;
    const std::u16string texts[] = { u"This first sentence is not selected at all.", SelfTest::kHighlightedSentence,
        u"And this final sentence is also not selected." };
    for (const std::u16string& text : texts) {
        lines.push_back(recognisedLine(text, ScreenRect(60, top, kCharWidth * double(text.size()), kLineHeight)));
        top += 60;
    }
    return lines;
}

ScriptedSelfTestParts::Paces ScriptedSelfTestParts::risingPaces()
{
    // Each preset's value is above the one before it.
    return { { PacePreset::Slow, 150 }, { PacePreset::Normal, 175 }, { PacePreset::Fast, 200 },
        { PacePreset::Faster, 228 }, { PacePreset::VeryFast, 262 }, { PacePreset::Maximum, 306 } };
}

std::optional<RgbaImage> ScriptedSelfTestParts::page(int number, QSizeF size) const
{
    // A page listed in undrawnPages comes back as nothing from its renderer.
    if (std::find(undrawnPages.begin(), undrawnPages.end(), number) != undrawnPages.end())
        return std::nullopt;
    RgbaImage image;
    // Two pixels per point: a 900 by 620 page gives 1800 by 1240.
    image.width = static_cast<int>(size.width() * 2);
    image.height = static_cast<int>(size.height() * 2);
    // Four bytes per pixel, all 255 (opaque white); page3WithoutPixels leaves the bytes empty, so
    // that page has a size but no pixels.
    if (!(number == 3 && page3WithoutPixels))
        image.bytes.assign(std::size_t(image.width) * std::size_t(image.height) * 4, 255);
    return image;
}

std::optional<RgbaImage> ScriptedSelfTestParts::render(
    const std::vector<std::u16string>&, const std::vector<std::u16string>&, QSizeF size)
{
    return page(1, size);
}

std::optional<RgbaImage> ScriptedSelfTestParts::renderColumn(const std::vector<std::u16string>&, QSizeF size)
{
    return page(2, size);
}

std::optional<RgbaImage> ScriptedSelfTestParts::renderHighlighted(QSizeF size)
{
    return page(3, size);
}

std::variant<std::vector<OCRLine>, std::string> ScriptedSelfTestParts::recognizeText(const RgbaImage&, ScreenRect area)
{
    // Post-increment makes the first recognition call 0, matching the keys of recognitionErrors
    // and recognitionSeconds.
    const int call = m_recognitions++;
    std::vector<OCRLine> lines;
    double seconds = 0;
    // Pages 1 and 3 are told apart by their exact whole-page rect; any other area is taken as page
    // 2 or part of it.
    if (area == ScreenRect(0, 0, 900, 620)) {
        lines = page1Lines;
        seconds = 0.5;
    } else if (area == ScreenRect(0, 0, 900, 260)) {
        lines = page3Lines;
        seconds = 0.125;
    } else {
        // Page 2 or a part of it.
        std::copy_if(page2Lines.begin(), page2Lines.end(), std::back_inserter(lines),
            [&](const OCRLine& line) { return inside(line.rect, area); });
        // Default time by area height: 1100, the whole of page 2, costs 1 s, 360 costs 0.25 s, any
        // other part 0.75 s.
        seconds = area.height() == 1100 ? 1.0 : area.height() == 360 ? 0.25 : 0.75;
    }
    if (const auto scripted = recognitionSeconds.find(call); scripted != recognitionSeconds.end())
        seconds = scripted->second;
    // The clock moves before a scripted error returns, so a failed recognition still takes its
    // time.
    m_clock.advance(seconds);
    if (const auto error = recognitionErrors.find(call); error != recognitionErrors.end())
        return error->second;
    return lines;
}

std::variant<OCRReadingResult, ReadingError> ScriptedSelfTestParts::read(
    const std::vector<OCRLine>& lines, ScreenPoint pointer)
{
    const int call = m_reads++;
    // A scripted error for this call number comes before readScript and the real engine.
    if (const auto error = readErrors.find(call); error != readErrors.end())
        return error->second;
    if (readScript)
        return readScript(lines, pointer);
    return ReadingOrderEngine::read(lines, pointer);
}

bool ScriptedSelfTestParts::isSingleColumn(const std::vector<OCRLine>& lines)
{
    return ReadingOrderEngine::isSingleColumn(lines);
}

std::vector<ReadingBlock> ScriptedSelfTestParts::orderedBlocks(const std::vector<OCRLine>& lines)
{
    return ReadingOrderEngine::orderedBlocks(lines);
}

std::optional<std::u16string> ScriptedSelfTestParts::selectedText(const std::vector<OCRLine>&, const PixelBuffer&)
{
    // The pixels are ignored; the answer is whatever `highlighted` holds, nothing included.
    return highlighted;
}

QCoro::Task<ScriptedSelfTestParts::Paces> ScriptedSelfTestParts::measurePaces()
{
    // With paces set the task completes without suspending.
    if (paces)
        co_return *paces;
    // The awaiter shares the gate: await_suspend stores this coroutine's handle and await_resume
    // returns the gate's result.
    GateAwaiter awaiter { m_gate };
    co_return co_await awaiter;
}

void ScriptedSelfTestParts::finishCalibration(Paces result)
{
    // The result is stored before resuming so await_resume reads it; exchange clears the handle
    // first, so isCalibrationWaiting is false while the resumed code runs and a second call cannot
    // resume it twice.
    m_gate->result = std::move(result);
    if (m_gate->waiter)
        std::exchange(m_gate->waiter, {}).resume();
}

bool ScriptedSelfTestParts::isCalibrationWaiting() const
{
    return static_cast<bool>(m_gate->waiter);
}

} // namespace sayloft::test
