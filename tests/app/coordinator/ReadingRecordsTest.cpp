/*
 * Tests the coordinator's record keeping: the list of recent reading outcomes, the remembered last
 * reading with its first sentence and its later-arriving web host, and the excerpt lines written
 * to the reading log. Each test starts a CoordinatorHarness and calls the coordinator's record,
 * rememberReading or logExcerpts directly, without a full request. It then checks the
 * coordinator's accessors or the harness's reading log. payloadOf and repeated build the body-only
 * payloads and long texts that the cases need.
 */
#include "CoordinatorHarness.h"

#include "UnicodeText.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

// Builds one body block per text, and each block's index is its position, taken as the vector's
// size before the push. Origin, word anchor, high confidence and the two flags are fixed, so tests
// vary only the texts, the bundle ID and the mode.
ReadingPayload payloadOf(std::vector<std::u16string> texts, std::optional<std::string> bundleID = std::nullopt,
    ReadingMode mode = ReadingMode::CursorContinuous)
{
    std::vector<ReadingBlock> blocks;
    for (auto& text : texts)
        blocks.push_back(makeBlock(std::move(text), BlockRole::Body, std::nullopt, std::int64_t(blocks.size())));
    return ReadingPayload { mode, TextOrigin::AccessibilityCursor, std::move(blocks), AnchorPrecision::Word,
        ConfidenceCategory::High, true, false, std::move(bundleID) };
}

// Joins `times` copies of the piece; for zero or fewer copies the result is empty.
std::u16string repeated(std::u16string_view piece, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Fifty-one records go into a list that keeps fifty, newest first. "outcome 1" is dropped, so the
// front is 51 and the back is 2, while the log still holds all 51 summaries.
TEST(ReadingRecords, TheNewestFiftyRecordsAreKeptNewestFirst)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    const Stopwatch watch(h.clock);
    for (int i = 1; i <= 51; ++i)
        c.record("outcome " + std::to_string(i), nullptr, watch, std::nullopt);
    ASSERT_EQ(c.diagnostics().size(), 50u);
    EXPECT_EQ(c.diagnostics().front().outcome(), "outcome 51");
    EXPECT_EQ(c.diagnostics().back().outcome(), "outcome 2");
    EXPECT_EQ(h.readingLog("").size(), 51u) << "each record's summary is logged";
}

// Records are kept newest first, so records[2] comes from the first call. Its payload's own bundle
// ID wins over the given one. Without a payload, only the given ID is kept: mode, origin,
// precision and confidence stay empty and the size bucket is "empty".
TEST(ReadingRecords, ARecordTakesThePayloadsApplicationBeforeTheGivenOne)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    Stopwatch watch(h.clock);
    // This mark is the only label expected back from the payload-less record.
    watch.mark("context");
    const ReadingPayload withOwn = payloadOf({ u"Hello there." }, "org.example.Own");
    const ReadingPayload without = payloadOf({ u"Hello there." });
    c.record("read", &withOwn, watch, "org.example.Given");
    c.record("read", &without, watch, "org.example.Given");
    c.record("failed: Nothing", nullptr, watch, "org.example.Given");

    const auto& records = c.diagnostics();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].bundleID(), "org.example.Own");
    EXPECT_EQ(records[2].mode(), ReadingMode::CursorContinuous);
    EXPECT_EQ(records[2].origin(), TextOrigin::AccessibilityCursor);
    // "Hello there." has 12 characters, which falls in the under-200 bucket.
    EXPECT_EQ(records[2].sizeBucket(), "<200 chars");
    EXPECT_EQ(records[1].bundleID(), "org.example.Given");
    EXPECT_EQ(records[0].bundleID(), "org.example.Given");
    EXPECT_EQ(records[0].mode(), std::nullopt);
    EXPECT_EQ(records[0].origin(), std::nullopt);
    EXPECT_EQ(records[0].precision(), std::nullopt);
    EXPECT_EQ(records[0].confidence(), std::nullopt);
    EXPECT_EQ(records[0].sizeBucket(), "empty");
    EXPECT_EQ(markLabels(records[0]), Lines { "context" });
}

// The cut counts characters, not UTF-16 units. With 500 thumbs, the first sentence is 400 thumbs,
// which is 1600 units. A text with no blank-line break ("  \n ") is kept whole and untrimmed. No
// blocks at all gives no first sentence.
TEST(ReadingRecords, TheFirstSentenceIsTheFirstParagraphCutAtFourHundredCharacters)
{
    // A thumbs-up with a skin tone is one character of four UTF-16 units.
    const std::u16string thumbs = u"\U0001F44D\U0001F3FD";
    struct Case
    {
        const char* name;
        std::vector<std::u16string> blocks;
        std::optional<std::u16string> firstSentence;
    };
    const Case cases[] = {
        { "two paragraphs", { u"First paragraph.\n\nSecond paragraph.", u"Next block." }, u"First paragraph." },
        { "a long first paragraph", { repeated(thumbs, 500) + u"\n\nMore." }, repeated(thumbs, 400) },
        { "no paragraph at all", { u"  \n " }, u"  \n " },
        { "no blocks", {}, std::nullopt },
    };
    // A fresh harness per case keeps one case's last reading from leaking into the next.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CoordinatorHarness h;
        h.start();
        AppCoordinator& c = h.coordinator();
        // SelectionOnly mode is expected to show as "highlight". Without a window, no site is ever
        // set.
        c.rememberReading(payloadOf(test.blocks, std::nullopt, ReadingMode::SelectionOnly), QStringLiteral("Notes"),
            "org.example.Notes", std::nullopt, ScreenPoint { 0, 0 });
        ASSERT_TRUE(c.lastReading());
        const LastReading& reading = *c.lastReading();
        EXPECT_EQ(reading.firstSentence,
            test.firstSentence ? std::optional(Unicode::toUtf8(*test.firstSentence)) : std::nullopt);
        EXPECT_EQ(reading.appName, "Notes");
        EXPECT_EQ(reading.bundleID, "org.example.Notes");
        EXPECT_EQ(reading.mode, "highlight");
        EXPECT_EQ(reading.origin, "Accessibility text");
        EXPECT_EQ(reading.date, CoordinatorHarness::kStartDate);
        EXPECT_EQ(reading.site, std::nullopt);
    }
}

// The host of a browser reading arrives asynchronously. It is absent right after rememberReading
// and filled in once the harness settles. It must never land on a newer reading from another
// application.
TEST(ReadingRecords, AWebPagesHostLandsOnlyOnItsOwnReading)
{
    CoordinatorHarness h;
    // The loaded tree is where the host the test expects, "example.org", is answered from.
    h.loadAccessibility("reading-browser.json");
    const TargetWindow browser
        = h.addWindow(200, ScreenRect(0, 0, 1200, 900), "org.example.Browser", QStringLiteral("Browser"));
    h.start();
    AppCoordinator& c = h.coordinator();
    const ReadingPayload payload = payloadOf({ u"An article." });

    c.rememberReading(payload, QStringLiteral("Browser"), std::nullopt, browser, ScreenPoint { 100, 200 });
    EXPECT_EQ(c.lastReading()->site, std::nullopt) << "the host follows later";
    h.settle();
    EXPECT_EQ(c.lastReading()->site, "example.org");

    // A second reading at the same moment, before the first one's host has come back.
    c.rememberReading(payload, QStringLiteral("Browser"), std::nullopt, browser, ScreenPoint { 100, 200 });
    // The browser reading's host lookup is still pending when this Notes reading replaces it.
    c.rememberReading(payload, QStringLiteral("Notes"), std::nullopt, std::nullopt, ScreenPoint { 100, 200 });
    h.settle();
    EXPECT_EQ(c.lastReading()->appName, "Notes");
    EXPECT_EQ(c.lastReading()->site, std::nullopt);
}

// Only the first 15 of 20 blocks get their own line. Each line shows the role, the raw text and
// the spoken form, with the bullet dropped and the newline turned into a space. One summary line
// covers all blocks.
TEST(ReadingRecords, ExcerptsShowFifteenBlocksAndASummary)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    std::vector<std::u16string> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back(u"• Block " + Unicode::fromUtf8(std::to_string(i)) + u" item.\nAgain.");
    // Sixty z's make the last block long enough for its tail to be cut to the final 50 characters.
    texts.back() = u"Last line\n" + repeated(u"z", 60);
    c.logExcerpts(payloadOf(texts));

    const Lines blocks = h.readingLog("excerpt block ");
    ASSERT_EQ(blocks.size(), 15u);
    EXPECT_EQ(blocks[0], "excerpt block 0: [body] \"• Block 0 item.\nAgain.\" → spoken \"Block 0 item. Again.\"");
    EXPECT_EQ(blocks[14].rfind("excerpt block 14: [body] ", 0), 0u);
    const Lines summary = h.readingLog("excerpt: ");
    ASSERT_EQ(summary.size(), 1u);
    std::string roles = "body";
    for (int i = 1; i < 20; ++i)
        roles += ",body";
    // The summary joins all 20 roles. It shows the first block's text with its newline collapsed
    // and a trailing ellipsis, and the last block's final 50 characters after a leading ellipsis.
    EXPECT_EQ(summary[0],
        "excerpt: 20 blocks [" + roles + "] first=\"• Block 0 item. Again.…\" last=\"…" + std::string(50, 'z') + "\"");

    // An empty payload still logs a summary: zero blocks, no roles, and bare ellipses for first
    // and last.
    c.logExcerpts(payloadOf({}));
    EXPECT_EQ(h.readingLog("excerpt: ").back(), "excerpt: 0 blocks [] first=\"…\" last=\"…\"");
}

} // namespace
