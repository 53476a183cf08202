/*
 * Runs the self test as one coroutine. It draws three pages through SelfTestParts, recognises
 * them, and checks three things: reading from a pointer, band-then-rest progressive reading, and
 * highlight detection. It then counts voices and awaits the pace calibration. A Report shared by
 * every check writes each PASS, FAIL or info line to deps.out, counts failures and sums the time
 * spent in recognition. The calibration races a deadline through a CalibrationWait shared by both
 * callbacks and the awaiter, so the coroutine continues once, with whichever ended first. The page
 * texts built here must keep the words the checks search for.
 */
#include "shell/selftest/SelfTest.h"

#include "Clock.h"
#include "UnicodeText.h"
#include "common/Scheduler.h"
#include "extraction/ScreenOCR.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>
#include <ostream>
#include <utility>

namespace sayloft::SelfTest {

namespace {

using Lines = std::vector<OCRLine>;
using PaceMeasurements = std::map<PacePreset, std::int64_t>;

// Runs per timed recognition in checkProgressiveReading; median takes the middle one, so this odd
// count keeps it one real run's time.
constexpr int kTimingRuns = 5;

// The pace measurement or the deadline, whichever ends first. Both arrive on the main thread; the
// waiting run is resumed from the event loop, never from inside the callback that ended it.
struct CalibrationWait
{
    // Empty when the deadline won, which makes reportPaces fail its every-preset check.
    PaceMeasurements measured;
    bool done = false;
    // Set only if the coroutine suspended; it stays null when the result came before the co_await,
    // because await_ready then skips suspension.
    std::coroutine_handle<> waiter;
};

// Called by both the measurement and the deadline. The first call stores its result, and every
// later one stops at the done check, so whichever ends second changes nothing.
void finishCalibration(const std::shared_ptr<CalibrationWait>& wait, PaceMeasurements measured)
{
    if (wait->done)
        return;
    wait->done = true;
    wait->measured = std::move(measured);
    // No waiter yet means the awaiter has not suspended; its await_ready will see done and go on
    // without a resume.
    if (!wait->waiter)
        return;
    // Queued on the application object, so the coroutine continues from the event loop after this
    // callback has returned, not inside the signal or timer that called it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait] {
            // The handle is cleared before resuming, so it is resumed at most once.
            if (wait->waiter)
                std::exchange(wait->waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

// Holds the shared wait so it stays alive while either callback may still fire; await_resume hands
// back a copy of what was measured.
class CalibrationAwaiter
{
public:
    explicit CalibrationAwaiter(std::shared_ptr<CalibrationWait> wait)
        : m_wait(std::move(wait))
    {
    }
    bool await_ready() const noexcept { return m_wait->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_wait->waiter = waiter; }
    PaceMeasurements await_resume() const { return m_wait->measured; }

private:
    std::shared_ptr<CalibrationWait> m_wait;
};

bool contains(const std::u16string& text, std::u16string_view part)
{
    return text.find(part) != std::u16string::npos;
}

bool anyBlockContains(const std::vector<ReadingBlock>& blocks, std::u16string_view part)
{
    return std::any_of(blocks.begin(), blocks.end(), [&](const ReadingBlock& b) { return contains(b.text, part); });
}

// Block texts in reading order, the form in which the progressive and full reads are compared.
std::vector<std::u16string> texts(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> out;
    for (const ReadingBlock& block : blocks)
        out.push_back(block.text);
    return out;
}

// The page's pixels of the part with its top-left corner at (x, y), `width` × `height` page points
// (two pixels a point); nothing when the part holds no whole pixel.
std::optional<RgbaImage> cutOut(const RgbaImage& page, double x, double y, double width, double height)
{
    // Two pixels per point: a band of 900 × 360 points becomes 1800 × 720 pixels, while a height
    // of 0.2 points rounds to 0 and gives nothing.
    const long pixelWidth = std::lround(width * 2);
    const long pixelHeight = std::lround(height * 2);
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return std::nullopt;
    // The origin is rounded to whole pixels too, since cropped takes pixel coordinates, not
    // points.
    return cropped(page, static_cast<int>(std::lround(x * 2)), static_cast<int>(std::lround(y * 2)),
        static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
}

// The third smallest of five times.
std::int64_t median(std::vector<std::int64_t> times)
{
    // Sorts its own copy; size / 2 is index 2 of five, so {40, 12, 55, 31, 29} sorts to 12, 29,
    // 31, 40, 55 and gives 31.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The run's report and failure count, and its time spent in recognition.
class Report
{
public:
    // Keeps a reference to deps, which lives in run's coroutine frame alongside this report.
    explicit Report(SelfTestDeps& deps)
        : m_deps(deps)
    {
    }

    void print(const std::string& line) { m_deps.out << line << std::endl; }
    // Five blanks mark an information line, which never counts as a failure.
    void info(const std::string& line) { print("     " + line); }
    // "PASS " or "FAIL " and the text; a failure counts.
    void check(bool passed, const std::string& text)
    {
        print((passed ? "PASS " : "FAIL ") + text);
        if (!passed)
            ++m_failures;
    }
    // A failure line of its own (a thrown error, a check that could not run).
    void fail(const std::string& text) { check(false, text); }
    int failures() const { return m_failures; }

    // Whole milliseconds since `start` (a clock reading), cut toward zero.
    std::int64_t millisecondsSince(double start) const
    {
        // The clock reads in seconds: start 3.0 and now 3.2346 give 234.6, cut to 234 ms.
        return static_cast<std::int64_t>((m_deps.clock.now() - start) * 1000.0);
    }

    // Recognises and adds the time taken to the run's recognition total.
    std::variant<Lines, std::string> recognize(const RgbaImage& image, const ScreenRect& area)
    {
        // Only the recogniser call is timed; run's closing log line sets this total against the
        // whole run.
        const double start = m_deps.clock.now();
        auto outcome = m_deps.parts.recognizeText(image, area);
        m_recognitionSeconds += m_deps.clock.now() - start;
        ++m_recognitions;
        return outcome;
    }
    double recognitionSeconds() const { return m_recognitionSeconds; }
    int recognitions() const { return m_recognitions; }

private:
    SelfTestDeps& m_deps;
    int m_failures = 0;
    double m_recognitionSeconds = 0;
    int m_recognitions = 0;
};

// Page 1: its line count, then its lines read from the word "idea" and from the margin of paragraph four.
void checkPointerReading(SelfTestDeps& deps, Report& report, const Lines& lines, std::int64_t milliseconds)
{
    // The time shown is that of run's single first recognition of page 1.
    report.check(lines.size() >= 10,
        "Tesseract recognized " + std::to_string(lines.size()) + " lines in " + std::to_string(milliseconds) + " ms");

    // Only the first line containing "three" is searched for the word "idea", so a recognition
    // that splits or misreads that line fails this check.
    const OCRWord* idea = nullptr;
    const auto three
        = std::find_if(lines.begin(), lines.end(), [](const OCRLine& l) { return contains(l.text, u"three"); });
    if (three != lines.end()) {
        const auto word = std::find_if(
            three->words.begin(), three->words.end(), [](const OCRWord& w) { return w.text == u"idea"; });
        if (word != three->words.end())
            idea = &*word;
    }
    report.check(idea != nullptr, "found word box for 'idea' in paragraph three");
    if (idea) {
        // The pointer sits at the centre of the word's box, so the first block must begin with
        // "idea in plain words", the rest of paragraph three's text from sidebarPageParagraphs.
        const auto outcome = deps.parts.read(lines, ScreenPoint { idea->rect.midX(), idea->rect.midY() });
        if (const auto* error = std::get_if<ReadingError>(&outcome)) {
            report.fail("reading order threw " + error->userMessage());
        } else {
            const OCRReadingResult& result = std::get<OCRReadingResult>(outcome);
            const std::u16string first = result.blocks.empty() ? std::u16string() : result.blocks.front().text;
            report.info("first block: " + Unicode::toUtf8(first));
            report.check(first.starts_with(u"idea in plain words"),
                "reading starts at the pointed word (precision: " + std::string(toString(result.precision)) + ")");
            report.check(anyBlockContains(result.blocks, u"five"), "continues through paragraph five");
            report.check(!anyBlockContains(result.blocks, u"Paragraph one")
                    && !anyBlockContains(result.blocks, u"Paragraph two"),
                "skips paragraphs before the pointer");
            report.check(!anyBlockContains(result.blocks, u"Archive"), "skips the sidebar navigation");
        }
    }

    // Without a line holding "four", this check prints no line at all, neither PASS nor FAIL.
    const auto four
        = std::find_if(lines.begin(), lines.end(), [](const OCRLine& l) { return contains(l.text, u"four"); });
    if (four != lines.end()) {
        // The pointer goes 25 points left of the line's left edge at its mid height, in the margin
        // and on no word.
        const auto outcome = deps.parts.read(lines, ScreenPoint { four->rect.minX() - 25, four->rect.midY() });
        const auto* result = std::get_if<OCRReadingResult>(&outcome);
        report.check(result && !result->blocks.empty() && result->blocks.front().text.starts_with(u"Paragraph four"),
            "left-margin pointer snaps to paragraph four");
    }
}

// Page 2: a band around the pointer read first, then the rest of the page
// appended, against one full read. Returns the error of the first recognition or read that failed,
// which ends the group.
std::optional<std::string> checkProgressiveReading(SelfTestDeps& deps, Report& report, const RgbaImage& page)
{
    // The page's area in page points; recognizeText returns line boxes in these coordinates.
    const ScreenRect pageArea(0, 0, kColumnPageSize.width(), kColumnPageSize.height());
    double start = deps.clock.now();
    auto full = report.recognize(page, pageArea);
    // A recognition or read error ends the group through the returned text, while a step that
    // cannot proceed prints its own FAIL and returns nothing.
    if (const auto* error = std::get_if<std::string>(&full))
        return *error;
    const std::int64_t firstPageTime = report.millisecondsSince(start);
    const Lines& fullLines = std::get<Lines>(full);

    // Uses starts_with rather than contains so the pointer lands on paragraph 2's first line;
    // "Paragraph 12" does not match.
    const auto second = std::find_if(
        fullLines.begin(), fullLines.end(), [](const OCRLine& l) { return l.text.starts_with(u"Paragraph 2"); });
    if (second == fullLines.end()) {
        report.fail("progressive OCR found no line starting with \"Paragraph 2\"");
        return std::nullopt;
    }
    // The pointer is 2 points inside the line's left edge at mid height; the reference and the
    // band read both use it, so their blocks are comparable.
    const ScreenPoint pointer { second->rect.minX() + 2, second->rect.midY() };
    const auto reference = deps.parts.read(fullLines, pointer);
    if (const auto* error = std::get_if<ReadingError>(&reference))
        return error->userMessage();
    const std::vector<std::u16string> referenceTexts = texts(std::get<OCRReadingResult>(reference).blocks);

    // The band starts 60 points above the pointer, clamped at the page top, and runs 360 points
    // down; it stays in page points so its lines share the full read's coordinates.
    const ScreenRect band(0, std::max(pointer.y - 60, 0.0), kColumnPageSize.width(), 360);
    start = deps.clock.now();
    const std::optional<RgbaImage> bandImage = cutOut(page, band.minX(), band.minY(), band.width(), band.height());
    if (!bandImage) {
        report.fail("progressive OCR could not cut the band out of page 2");
        return std::nullopt;
    }
    auto bandOutcome = report.recognize(*bandImage, band);
    if (const auto* error = std::get_if<std::string>(&bandOutcome))
        return *error;
    const std::int64_t firstBandTime = report.millisecondsSince(start);
    const Lines& bandLines = std::get<Lines>(bandOutcome);

    // Judged from the band's lines alone; the first check below needs it true.
    const bool singleColumn = deps.parts.isSingleColumn(bandLines);
    const auto bandRead = deps.parts.read(bandLines, pointer);
    if (const auto* error = std::get_if<ReadingError>(&bandRead))
        return error->userMessage();
    // Only paragraphs that end well inside the band are whole; the rest of the page picks up from there.
    std::vector<ReadingBlock> kept;
    for (const ReadingBlock& block : std::get<OCRReadingResult>(bandRead).blocks) {
        // The first block with no bounds, or one ending within 24 points of the band's bottom,
        // stops the loop; it and every block after it are left to the rest read.
        if (!block.bounds || !(block.bounds->maxY() < band.maxY() - 24))
            break;
        kept.push_back(block);
    }

    // One point below the last kept paragraph, or below the band when none was kept; a last kept
    // block ending at 400 gives a rest from 401 to 1100, 699 points high.
    const double restTop = 1 + (!kept.empty() && kept.back().bounds ? kept.back().bounds->maxY() : band.maxY());
    // Checked before it becomes a rectangle, which would turn a negative height around.
    const double restHeight = kColumnPageSize.height() - restTop;
    // A rest top at or past the page height leaves no whole pixel, and cutOut returns nothing.
    const std::optional<RgbaImage> restImage = cutOut(page, 0, restTop, kColumnPageSize.width(), restHeight);
    if (!restImage) {
        report.fail("progressive OCR could not cut the rest out of page 2");
        return std::nullopt;
    }
    auto restOutcome = report.recognize(*restImage, ScreenRect(0, restTop, kColumnPageSize.width(), restHeight));
    if (const auto* error = std::get_if<std::string>(&restOutcome))
        return *error;
    std::vector<ReadingBlock> appended;
    for (const ReadingBlock& block : deps.parts.orderedBlocks(std::get<Lines>(restOutcome))) {
        // Keeps blocks whose top is no more than 2 points above restTop, dropping pieces of the
        // last kept paragraph that the rest image still shows; a block without bounds counts as
        // top 0.
        if ((block.bounds ? block.bounds->minY() : 0.0) >= restTop - 2)
            appended.push_back(block);
    }

    // These checks come after every read, so an error above ends the group before either of them
    // prints.
    report.check(singleColumn && !kept.empty(),
        "band is single-column and yields " + std::to_string(kept.size()) + " whole paragraphs");
    std::vector<std::u16string> progressive = texts(kept);
    for (const std::u16string& text : texts(appended))
        progressive.push_back(text);
    // Texts must match block for block, in order, so a paragraph split differently at the band
    // edge fails.
    report.check(progressive == referenceTexts,
        "band + appended rest reads the same " + std::to_string(referenceTexts.size())
            + " paragraphs as one full read");

    // The timings are information only, yet an error in any timed run still ends the group with
    // that error.
    std::vector<std::int64_t> pageTimes;
    std::vector<std::int64_t> bandTimes;
    for (int i = 0; i < kTimingRuns; ++i) {
        start = deps.clock.now();
        auto timed = report.recognize(page, pageArea);
        if (const auto* error = std::get_if<std::string>(&timed))
            return *error;
        pageTimes.push_back(report.millisecondsSince(start));
    }
    for (int i = 0; i < kTimingRuns; ++i) {
        start = deps.clock.now();
        auto timed = report.recognize(*bandImage, band);
        if (const auto* error = std::get_if<std::string>(&timed))
            return *error;
        bandTimes.push_back(report.millisecondsSince(start));
    }
    // The first runs are shown apart because they are the ones the checks above used.
    report.info("OCR median of 5: band " + std::to_string(median(bandTimes)) + " ms vs whole page "
        + std::to_string(median(pageTimes)) + " ms (first runs: " + std::to_string(firstBandTime) + " / "
        + std::to_string(firstPageTime) + " ms)");
    return std::nullopt;
}

// Page 3: the highlighted sentence found on its pixels.
void checkHighlight(SelfTestDeps& deps, Report& report, const RgbaImage& page)
{
    const ScreenRect area(0, 0, kHighlightPageSize.width(), kHighlightPageSize.height());
    const auto outcome = report.recognize(page, area);
    if (const auto* error = std::get_if<std::string>(&outcome)) {
        report.fail("visual highlight test threw " + *error);
        return;
    }
    // Copies the same area the lines were recognised in, so line boxes and pixels share
    // coordinates.
    const std::optional<PixelBuffer> pixels = ScreenOCR::pixelBuffer(page, area);
    if (!pixels) {
        report.fail("visual highlight test could not copy the pixels of page 3");
        return;
    }
    const std::optional<std::u16string> found = deps.parts.selectedText(std::get<Lines>(outcome), *pixels);
    report.info("highlighted text found: " + (found ? Unicode::toUtf8(*found) : std::string("nil")));
    // Compares the optional with the sentence: nothing found, or any extra or missing text, fails.
    report.check(found == std::u16string(kHighlightedSentence),
        "visual highlight detection returns exactly the highlighted sentence");
}

// Lists the measured presets in kAllPacePresets order, skipping any whose measurement is missing.
void reportPaces(Report& report, const PaceMeasurements& measured)
{
    std::string list;
    std::vector<std::int64_t> values;
    for (const PacePreset preset : kAllPacePresets) {
        const auto found = measured.find(preset);
        if (found == measured.end())
            continue;
        list += (list.empty() ? "" : ", ") + std::string(label(preset)) + " " + std::to_string(found->second);
        values.push_back(found->second);
    }
    report.info("measured wpm: " + list);
    // Fails after a deadline, because the map is then empty.
    report.check(values.size() == kAllPacePresets.size(), "speech rendered for every pace preset");
    // adjacent_find with greater_equal finds the first neighbouring pair that does not rise: 150,
    // 180, 180 fails at the two 180s, while fewer than two values pass.
    report.check(std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end(),
        "faster presets produce more words per minute");
}

} // namespace

// checkPointerReading looks for these words: "three", "idea in plain words", "four", "five" and
// "Paragraph one" and "two". Changing this text changes what those checks find.
std::vector<std::u16string> sidebarPageParagraphs()
{
    std::vector<std::u16string> paragraphs;
    for (const char16_t* word : { u"one", u"two", u"three", u"four", u"five" }) {
        paragraphs.push_back(u"Paragraph " + std::u16string(word)
            + u" explains an idea in plain words. It has a second sentence for context.");
    }
    return paragraphs;
}

std::vector<std::u16string> sidebarPageEntries()
{
    // Of these entries, "Archive" is the one the pointer reading is checked to skip.
    return { u"Home", u"Archive", u"Contact", u"Login" };
}

std::vector<std::u16string> columnPageParagraphs()
{
    std::vector<std::u16string> paragraphs;
    // Twelve paragraphs headed "Paragraph 1." to "Paragraph 12."; checkProgressiveReading points
    // at the one starting "Paragraph 2".
    for (int i = 1; i <= 12; ++i) {
        paragraphs.push_back(u"Paragraph " + Unicode::fromUtf8(std::to_string(i))
            + u". This scanned page is only pixels, so it must be read from the screen image. Each paragraph has "
              u"two sentences.");
    }
    return paragraphs;
}

// deps is taken by value so it stays in the coroutine frame across the co_await; the objects it
// refers to must outlive the task.
QCoro::Task<int> run(SelfTestDeps deps)
{
    const double runStart = deps.clock.now();
    Report report(deps);

    const std::optional<RgbaImage> page1
        = deps.parts.render(sidebarPageParagraphs(), sidebarPageEntries(), kSidebarPageSize);
    // The two early stops print one FAIL line and no verdict, and return 1.
    if (!page1) {
        report.print("FAIL could not render test image");
        co_return 1;
    }
    const double start = deps.clock.now();
    const auto recognized
        = report.recognize(*page1, ScreenRect(0, 0, kSidebarPageSize.width(), kSidebarPageSize.height()));
    const std::int64_t milliseconds = report.millisecondsSince(start);
    if (const auto* error = std::get_if<std::string>(&recognized)) {
        report.print("FAIL Tesseract error: " + *error);
        co_return 1;
    }
    checkPointerReading(deps, report, std::get<Lines>(recognized), milliseconds);

    // A page 2 or 3 that cannot be drawn adds no line, while an error returned by the progressive
    // group becomes one failure.
    if (const std::optional<RgbaImage> page2 = deps.parts.renderColumn(columnPageParagraphs(), kColumnPageSize)) {
        if (const auto error = checkProgressiveReading(deps, report, *page2))
            report.fail("progressive OCR threw " + *error);
    }

    if (const std::optional<RgbaImage> page3 = deps.parts.renderHighlighted(kHighlightPageSize))
        checkHighlight(deps, report, *page3);

    const std::size_t voices = deps.parts.voiceCount();
    // Voices are only counted; any non-zero count passes.
    report.check(voices != 0, std::to_string(voices) + " built-in voices available");

    // The late result of a calibration that missed its deadline, and the deadline of one that
    // ended in time, are dropped with this context.
    QObject context;
    // The measurement callback, the deadline callback and the awaiter each hold this, so it
    // outlives whichever fires last.
    auto wait = std::make_shared<CalibrationWait>();
    QCoro::connect(deps.parts.measurePaces(), &context,
        [wait](PaceMeasurements measured) { finishCalibration(wait, std::move(measured)); });
    // Whichever of the measurement or the kCalibrationDeadlineSeconds deadline ends first decides;
    // the deadline hands over an empty map.
    deps.scheduler.schedule(kCalibrationDeadlineSeconds, &context, [wait] { finishCalibration(wait, {}); });
    CalibrationAwaiter calibrated(wait);
    // Suspends only if neither had ended yet; it is resumed later from the event loop, which the
    // caller must keep turning.
    const PaceMeasurements measured = co_await calibrated;
    reportPaces(report, measured);

    // Each blocker from the desktop adds one failure, whatever the checks found.
    for (const std::string& blocker : deps.blockers)
        report.fail(blocker);
    const int failures = report.failures();
    report.print(failures == 0 ? std::string("SELFTEST OK") : "SELFTEST FAILED (" + std::to_string(failures) + ")");
    // Recognition total in truncated milliseconds against the whole run, written to deps.log
    // rather than the report.
    deps.log << "selftest: " << report.recognitions() << " recognitions took "
             << static_cast<std::int64_t>(report.recognitionSeconds() * 1000.0) << " ms of a run of "
             << report.millisecondsSince(runStart) << " ms" << std::endl;
    co_return failures == 0 ? 0 : 1;
}

} // namespace sayloft::SelfTest
