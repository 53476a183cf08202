/*
 * Tests SelfTest::run against ScriptedSelfTestParts on a ManualClock and ManualScheduler,
 * comparing the report it writes to `out` line by line and the timing line it writes to `log`.
 * Each expected report is built by edited() from the all-pass report, so a case only spells out
 * the lines that differ. The task is driven to completion with awaitTask. The deadline tests
 * instead hold the task and advance the scheduler by hand while the calibration stays pending.
 */
#include "shell/selftest/SelfTest.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "ReadingOrderEngine.h"
#include "RecognisedLines.h"
#include "ScriptedSelfTestParts.h"
#include "common/Scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

using test::ScriptedSelfTestParts;
using Lines = std::vector<std::string>;

// The report when the scripted parts are left as constructed, verdict last. Lines opening with
// five spaces carry details and count as neither pass nor fail.
const Lines kAllPass = {
    "PASS Tesseract recognized 14 lines in 500 ms",
    "PASS found word box for 'idea' in paragraph three",
    "     first block: idea in plain words. It has a second sentence for context.",
    "PASS reading starts at the pointed word (precision: word)",
    "PASS continues through paragraph five",
    "PASS skips paragraphs before the pointer",
    "PASS skips the sidebar navigation",
    "PASS left-margin pointer snaps to paragraph four",
    "PASS band is single-column and yields 3 whole paragraphs",
    "PASS band + appended rest reads the same 11 paragraphs as one full read",
    "     OCR median of 5: band 250 ms vs whole page 1000 ms (first runs: 250 / 1000 ms)",
    "     highlighted text found: The highlighted sentence is the only one that should be read.",
    "PASS visual highlight detection returns exactly the highlighted sentence",
    "PASS 12 built-in voices available",
    "     measured wpm: Slow 150, Normal 175, Fast 200, Faster 228, Very Fast 262, Maximum 306",
    "PASS speech rendered for every pace preset",
    "PASS faster presets produce more words per minute",
    "SELFTEST OK",
};

// Splits on newlines; getline drops each '\n', a final line without one is still kept, and empty
// text gives an empty list.
Lines splitLines(const std::string& text)
{
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The all-pass report with lines replaced: each edit swaps the run of lines starting with its first
// line for its replacement (as many lines as the run holds, `count`), and the verdict goes last.
struct Edit
{
    // Must equal a whole line of the report; the search matches exactly, not by prefix.
    std::string from;
    // Lines removed from `from` onward; the run must lie within the list.
    std::size_t count = 1;
    // Empty removes the run outright, as when a check is skipped silently.
    Lines to;
};

// Edits apply in order to the already edited list, so a later edit's `from` must still be present
// after the earlier ones. A `from` not found records a test failure and is skipped rather than
// aborting the remaining edits.
Lines edited(const std::vector<Edit>& edits, const std::string& verdict)
{
    // Copies everything but the final "SELFTEST OK" so the case's own verdict can take its place.
    Lines lines(kAllPass.begin(), kAllPass.end() - 1);
    for (const Edit& edit : edits) {
        const auto at = std::find(lines.begin(), lines.end(), edit.from);
        if (at == lines.end()) {
            ADD_FAILURE() << "no line " << edit.from;
            continue;
        }
        // erase returns the position after the removed run, so the replacement lands where the run
        // was.
        const auto position = lines.erase(at, at + static_cast<std::ptrdiff_t>(edit.count));
        lines.insert(position, edit.to.begin(), edit.to.end());
    }
    lines.push_back(verdict);
    return lines;
}

class SelfTestTest : public ::testing::Test
{
protected:
    // What one run yielded; status stays -1 when the task gave no value.
    struct Outcome
    {
        bool finished = false;
        int status = -1;
        Lines lines;
    };

    // The deps hold the fixture's own members in the order SelfTestDeps takes them: parts, clock,
    // scheduler, out, log.
    SelfTestDeps deps() { return { parts, clock, scheduler, out, log }; }

    Outcome run()
    {
        const auto outcome = test::awaitTask(SelfTest::run(deps()));
        // The task's value becomes the exit status; a task that produced none reads as -1.
        return { outcome.finished, outcome.value.value_or(-1), splitLines(out.str()) };
    }

    // Declared before the scheduler and parts because both take the clock in their constructors,
    // and members are built in declaration order.
    ManualClock clock;
    ManualScheduler scheduler { clock };
    ScriptedSelfTestParts parts { clock };
    std::ostringstream out;
    std::ostringstream log;
};

// Each case scripts the parts, runs the whole self test and checks the exact report and the exit
// status: 0 for "SELFTEST OK", 1 otherwise.
TEST(SelfTestReport, PrintsEveryCheckAndTheVerdict)
{
    const struct
    {
        const char* name;
        std::function<void(ScriptedSelfTestParts&)> script;
        Lines expected;
        int status;
    } cases[] = {
        { "everything passes", [](ScriptedSelfTestParts&) {}, kAllPass, 0 },
        { "page 1 not drawn", [](ScriptedSelfTestParts& p) { p.undrawnPages = { 1 }; },
            { "FAIL could not render test image" }, 1 },
        { "page 1 not recognised", [](ScriptedSelfTestParts& p) { p.recognitionErrors[0] = "no language data"; },
            { "FAIL Tesseract error: no language data" }, 1 },
        { "pages 2 and 3 not drawn are skipped silently",
            [](ScriptedSelfTestParts& p) {
                // With pages 2 and 3 undrawn, the five lines from the band check through the
                // highlight check (band, band plus rest, OCR median, highlighted text found,
                // highlight detection) vanish and the verdict stays OK, so an undrawn later page
                // is no failure.
                p.undrawnPages = { 2, 3 };
            },
            edited({ { "PASS band is single-column and yields 3 whole paragraphs", 5, {} } }, "SELFTEST OK"), 0 },
        { "one failed check", [](ScriptedSelfTestParts& p) { p.voices = 0; },
            edited({ { "PASS 12 built-in voices available", 1, { "FAIL 0 built-in voices available" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "every failure counts",
            [](ScriptedSelfTestParts& p) {
                // Two independent failures, no voices and no highlight found, give "SELFTEST
                // FAILED (2)"; the verdict counts FAIL lines.
                p.voices = 0;
                // Without a highlight the detail line prints "nil" and the detection check fails,
                // replacing both of its lines.
                p.highlighted.reset();
            },
            edited({ { "     highlighted text found: The highlighted sentence is the only one that should be read.", 2,
                         { "     highlighted text found: nil",
                             "FAIL visual highlight detection returns exactly the highlighted sentence" } },
                       { "PASS 12 built-in voices available", 1, { "FAIL 0 built-in voices available" } } },
                "SELFTEST FAILED (2)"),
            1 },
        { "fewer than 10 lines", [](ScriptedSelfTestParts& p) { p.page1Lines.resize(9); },
            edited({ { "PASS Tesseract recognized 14 lines in 500 ms", 1,
                       { "FAIL Tesseract recognized 9 lines in 500 ms" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "no word 'idea' in paragraph three: no reading from it",
            [](ScriptedSelfTestParts& p) { p.page1Lines[4].words[4].text = u"ideas"; },
            edited({ { "PASS found word box for 'idea' in paragraph three", 6,
                       { "FAIL found word box for 'idea' in paragraph three" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "reading from the word throws",
            [](ScriptedSelfTestParts& p) { p.readErrors.emplace(0, ReadingError::Kind::NoReadableTextNearCursor); },
            edited({ { "     first block: idea in plain words. It has a second sentence for context.", 5,
                       { "FAIL reading order threw "
                           + ReadingError(ReadingError::Kind::NoReadableTextNearCursor).userMessage() } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "the left-margin read throws: a plain failure",
            [](ScriptedSelfTestParts& p) { p.readErrors.emplace(1, ReadingError::Kind::AmbiguousPosition); },
            edited({ { "PASS left-margin pointer snaps to paragraph four", 1,
                       { "FAIL left-margin pointer snaps to paragraph four" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "no line holds 'four': no left-margin check",
            [](ScriptedSelfTestParts& p) {
                // The replacement text lacks the word "four", so the left-margin check finds no
                // target, prints nothing and adds no failure.
                p.page1Lines[6].text = u"Paragraph 4 explains an idea in plain words. It has a";
            },
            edited({ { "PASS left-margin pointer snaps to paragraph four", 1, {} } }, "SELFTEST OK"), 0 },
        { "the band's recognition throws", [](ScriptedSelfTestParts& p) { p.recognitionErrors[2] = "out of memory"; },
            edited({ { "PASS band is single-column and yields 3 whole paragraphs", 3,
                       { "FAIL progressive OCR threw out of memory" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "a timing run throws after the checks",
            [](ScriptedSelfTestParts& p) { p.recognitionErrors[6] = "out of memory"; },
            edited({ { "     OCR median of 5: band 250 ms vs whole page 1000 ms (first runs: 250 / 1000 ms)", 1,
                       { "FAIL progressive OCR threw out of memory" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "the band read throws",
            [](ScriptedSelfTestParts& p) { p.readErrors.emplace(3, ReadingError::Kind::OcrFoundNothing); },
            edited({ { "PASS band is single-column and yields 3 whole paragraphs", 3,
                       { "FAIL progressive OCR threw "
                           + ReadingError(ReadingError::Kind::OcrFoundNothing).userMessage() } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "medians of five timings",
            [](ScriptedSelfTestParts& p) {
                // Keys are recognition indices. Indices 4 to 8, sorted 0.5, 0.75, 1.5, 2, 4, give
                // a median of 1.5 s, the whole page's 1500 ms. Indices 9 to 13, sorted 0.125,
                // 0.25, 0.375, 0.5, 1, give 375 ms for the band. The first runs lie outside these
                // indices, so they stay 250 / 1000 ms.
                p.recognitionSeconds = { { 4, 2.0 }, { 5, 4.0 }, { 6, 0.5 }, { 7, 1.5 }, { 8, 0.75 }, { 9, 0.25 },
                    { 10, 0.125 }, { 11, 1.0 }, { 12, 0.5 }, { 13, 0.375 } };
            },
            edited({ { "     OCR median of 5: band 250 ms vs whole page 1000 ms (first runs: 250 / 1000 ms)", 1,
                       { "     OCR median of 5: band 375 ms vs whole page 1500 ms (first runs: 250 / 1000 ms)" } } },
                "SELFTEST OK"),
            0 },
        { "no line starts with 'Paragraph 2'",
            [](ScriptedSelfTestParts& p) { p.page2Lines[2].text = u"Paragraf 2. This scanned page"; },
            edited({ { "PASS band is single-column and yields 3 whole paragraphs", 3,
                       { "FAIL progressive OCR found no line starting with \"Paragraph 2\"" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "the rest of page 2 is empty",
            [](ScriptedSelfTestParts& p) {
                // The pointed paragraph sits at the foot of the page and the band holds it whole.
                p.page2Lines = { test::recognisedLine(u"Paragraph 2. The last words", ScreenRect(50, 1000, 216, 18)) };
                // Page 1's many lines go through the real ReadingOrderEngine. The one-line page 2
                // instead gets a single block reaching to the page's foot, so nothing is left
                // after the band.
                p.readScript = [](const std::vector<OCRLine>& lines, ScreenPoint pointer) {
                    if (lines.size() != 1)
                        return ReadingOrderEngine::read(lines, pointer); // page 1
                    return std::variant<OCRReadingResult, ReadingError>(
                        OCRReadingResult { { makeBlock(u"Paragraph 2. The last words", BlockRole::Body,
                                               ScreenRect(50, 1000, 216, 99.5), 0) },
                            AnchorPrecision::Line, ConfidenceCategory::High });
                };
            },
            edited({ { "PASS band is single-column and yields 3 whole paragraphs", 3,
                       { "FAIL progressive OCR could not cut the rest out of page 2" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "page 3 recognition throws", [](ScriptedSelfTestParts& p) { p.recognitionErrors[14] = "broken image"; },
            edited({ { "     highlighted text found: The highlighted sentence is the only one that should be read.", 2,
                       { "FAIL visual highlight test threw broken image" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "page 3 has no pixels", [](ScriptedSelfTestParts& p) { p.page3WithoutPixels = true; },
            edited({ { "     highlighted text found: The highlighted sentence is the only one that should be read.", 2,
                       { "FAIL visual highlight test could not copy the pixels of page 3" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "two presets with the same words per minute",
            [](ScriptedSelfTestParts& p) { p.paces->at(PacePreset::Fast) = 175; },
            edited({ { "     measured wpm: Slow 150, Normal 175, Fast 200, Faster 228, Very Fast 262, Maximum 306", 3,
                       { "     measured wpm: Slow 150, Normal 175, Fast 175, Faster 228, Very Fast 262, Maximum 306",
                           "PASS speech rendered for every pace preset",
                           "FAIL faster presets produce more words per minute" } } },
                "SELFTEST FAILED (1)"),
            1 },
        { "no measurements at all", [](ScriptedSelfTestParts& p) { p.paces = ScriptedSelfTestParts::Paces {}; },
            edited({ { "     measured wpm: Slow 150, Normal 175, Fast 200, Faster 228, Very Fast 262, Maximum 306", 3,
                       { "     measured wpm: ", "FAIL speech rendered for every pace preset",
                           "PASS faster presets produce more words per minute" } } },
                "SELFTEST FAILED (1)"),
            1 },
    };
    // Every case gets its own clock, scheduler, parts and streams, so neither a script nor elapsed
    // time carries into the next case.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ManualClock clock;
        ManualScheduler scheduler(clock);
        ScriptedSelfTestParts parts(clock);
        entry.script(parts);
        std::ostringstream out;
        std::ostringstream log;
        const auto outcome = test::awaitTask(SelfTest::run({ parts, clock, scheduler, out, log }));
        // A task that never finished has no report worth comparing, hence ASSERT rather than
        // EXPECT.
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.value, entry.status);
        EXPECT_EQ(splitLines(out.str()), entry.expected);
    }
}

// The log line sums the scripted recognition times.
TEST_F(SelfTestTest, ReportsTheTimeSpentInRecognitionOnTheLog)
{
    const Outcome outcome = run();
    ASSERT_TRUE(outcome.finished);
    // 0.5 (page 1) + 1 + 0.25 + 0.75 (page 2, band, rest) + 5 × 1 + 5 × 0.25 + 0.125 (page 3) seconds.
    EXPECT_EQ(log.str(), "selftest: 15 recognitions took 8875 ms of a run of 8875 ms\n");
}

// With no paces scripted, the calibration stays pending until the test ends it or its deadline
// passes.
TEST_F(SelfTestTest, ACalibrationPastItsDeadlineCountsAsNoMeasurement)
{
    parts.paces.reset();
    auto task = SelfTest::run(deps());
    // The run must have reached the calibration and be suspended there, not finished.
    ASSERT_TRUE(parts.isCalibrationWaiting());
    // Half a second short of the deadline, the voices line is still the last one printed, so the
    // run is still waiting.
    scheduler.advance(SelfTest::kCalibrationDeadlineSeconds - 0.5);
    EXPECT_EQ(splitLines(out.str()).back(), "PASS 12 built-in voices available");

    // The remaining half second reaches the deadline, and the run goes on as if nothing had been
    // measured: an empty wpm line, a failed rendering check and a trivially passing ordering
    // check.
    scheduler.advance(0.5);
    const auto outcome = test::awaitTask(std::move(task));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.value, 1);
    EXPECT_EQ(splitLines(out.str()),
        edited({ { "     measured wpm: Slow 150, Normal 175, Fast 200, Faster 228, Very Fast 262, Maximum 306", 3,
                   { "     measured wpm: ", "FAIL speech rendered for every pace preset",
                       "PASS faster presets produce more words per minute" } } },
            "SELFTEST FAILED (1)"));

    // The measurement that ends afterwards changes nothing.
    const std::string report = out.str();
    // A measurement arriving after the deadline must not write to the report.
    parts.finishCalibration(ScriptedSelfTestParts::risingPaces());
    EXPECT_EQ(out.str(), report);
}

// Calibration ending before its deadline must give the all-pass report.
TEST_F(SelfTestTest, ACalibrationInTimeEndsTheDeadline)
{
    parts.paces.reset();
    auto task = SelfTest::run(deps());
    // 30 s is short of the deadline, so the calibration is still waiting when it is finished.
    scheduler.advance(30);
    parts.finishCalibration(ScriptedSelfTestParts::risingPaces());
    const auto outcome = test::awaitTask(std::move(task));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.value, 0);
    EXPECT_EQ(splitLines(out.str()), kAllPass);
    // Advancing a full deadline after the run adds nothing to the report.
    scheduler.advance(SelfTest::kCalibrationDeadlineSeconds);
    EXPECT_EQ(splitLines(out.str()), kAllPass);
}

} // namespace
} // namespace sayloft
