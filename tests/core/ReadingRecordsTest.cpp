/*
 * Checks the reading record types: raw-number and string conversions of the enums (round trips,
 * rejected input, ordering), the user-facing labels and status texts, how a payload picks its
 * natural end reason, UTF-16 totals, which fields block equality compares, and the messages,
 * equality and permission flag of reading errors.
 */
#include "ReadingRecords.h"
#include "Uuid.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(ReadingRecordsTest, RawValuesRoundTripExactly)
{
    // Only in-range raw values convert; 6 and -1 give std::nullopt rather than an unchecked cast
    // to the enum.
    EXPECT_EQ(anchorPrecisionFromRaw(4), AnchorPrecision::Paragraph);
    EXPECT_EQ(anchorPrecisionFromRaw(6), std::nullopt);
    EXPECT_EQ(anchorPrecisionFromRaw(-1), std::nullopt);
    EXPECT_EQ(toString(AnchorPrecision::Sentence), "sentence");
    EXPECT_LT(AnchorPrecision::Character, AnchorPrecision::Element);
    // String parsing is an exact, case-sensitive match: "medium" converts but "Medium" does not.
    EXPECT_EQ(confidenceCategoryFromString("medium"), ConfidenceCategory::Medium);
    EXPECT_EQ(confidenceCategoryFromString("Medium"), std::nullopt);
    EXPECT_GT(ConfidenceCategory::Medium, ConfidenceCategory::Low);
    EXPECT_LT(ConfidenceCategory::Medium, ConfidenceCategory::High);
    // High ranks 2, and the comparisons above order the confidence categories Low < Medium < High.
    EXPECT_EQ(rank(ConfidenceCategory::High), 2);
    for (auto mode : { ReadingMode::SelectionOnly, ReadingMode::CursorContinuous }) {
        EXPECT_EQ(readingModeFromString(toString(mode)), mode);
    }
    for (auto origin : { TextOrigin::AccessibilitySelection, TextOrigin::AccessibilityCursor, TextOrigin::LocalOCR }) {
        EXPECT_EQ(textOriginFromString(toString(origin)), origin);
    }
    // The loop walks every raw value from 0 through BlockRole::Unknown, so it relies on the roles
    // being numbered contiguously from zero with Unknown last.
    for (int i = 0; i <= static_cast<int>(BlockRole::Unknown); ++i) {
        const auto role = static_cast<BlockRole>(i);
        EXPECT_EQ(blockRoleFromString(toString(role)), role);
    }
    EXPECT_EQ(toString(BlockRole::ListItem), "listItem");
    // The spelling toString gives round-trips, but the all-lowercase form is rejected.
    EXPECT_EQ(textOriginFromString("localocr"), std::nullopt);
    EXPECT_EQ(label(TextOrigin::LocalOCR), "On-device OCR (visible text)");
    EXPECT_EQ(statusText(ReadingEndReason::VisibleTextEnded), "End of visible text");
}

TEST(ReadingRecordsTest, NaturalEndReason)
{
    struct Case
    {
        ReadingMode mode;
        TextOrigin origin;
        bool truncated;
        ReadingEndReason expected;
    };
    // SelectionOnly ends with SelectionCompleted even when truncated. In continuous mode,
    // truncation gives ReadingLimitReached. Without truncation the origin decides:
    // VisibleTextEnded for OCR, AvailableContentEnded for the accessibility cursor.
    const Case cases[] = {
        { ReadingMode::SelectionOnly, TextOrigin::LocalOCR, true, ReadingEndReason::SelectionCompleted },
        { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, true, ReadingEndReason::ReadingLimitReached },
        { ReadingMode::CursorContinuous, TextOrigin::LocalOCR, false, ReadingEndReason::VisibleTextEnded },
        { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, false,
            ReadingEndReason::AvailableContentEnded },
    };
    for (const auto& c : cases) {
        // Aggregate order: mode, origin, blocks, anchor precision, confidence, an unnamed flag,
        // truncated, then an optional string.
        const ReadingPayload payload { c.mode, c.origin, {}, AnchorPrecision::Word, ConfidenceCategory::High, false,
            c.truncated, std::nullopt };
        EXPECT_EQ(payload.naturalEndReason(), c.expected);
    }
}

TEST(ReadingRecordsTest, TotalUtf16AndBlockEquality)
{
    ReadingPayload payload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, {}, AnchorPrecision::Word,
        ConfidenceCategory::High, false, false, std::nullopt };
    EXPECT_EQ(payload.totalUTF16(), 0);
    // The emoji is one code point outside the BMP, so it takes two UTF-16 units; with "abc" the
    // total is 2 + 3 = 5.
    payload.blocks.push_back(makeBlock(u"\U0001F600", BlockRole::Body, std::nullopt, 0));
    payload.blocks.push_back(makeBlock(u"abc", BlockRole::Body, std::nullopt, 1));
    EXPECT_EQ(payload.totalUTF16(), 5);

    const auto a = makeBlock(u"text", BlockRole::Body, std::nullopt, 0);
    auto b = a;
    EXPECT_EQ(a, b);
    // Equality includes the block id, so a copy with a fresh UUID differs.
    b.id = createUuid();
    EXPECT_NE(a, b);
    auto c = a;
    // Equality also covers bounds: a default ScreenRect differs from the bounds makeBlock built
    // from std::nullopt.
    c.bounds = ScreenRect();
    EXPECT_NE(a, c);
}

TEST(ReadingRecordsTest, ErrorMessagesAndEquality)
{
    EXPECT_EQ(ReadingError::appExcluded("Terminal").userMessage(), "Reading is turned off for Terminal");
    // The app name is spliced in verbatim; an empty name leaves the sentence cut short.
    EXPECT_EQ(ReadingError::appExcluded("").userMessage(), "Reading is turned off for ");
    EXPECT_EQ(ReadingError::hotkeyRegistrationFailed("\u2325Space").userMessage(),
        "Shortcut \u2325Space is taken \u2014 choose another in Settings");
    EXPECT_EQ(ReadingError::hotkeyRegistrationFailed("").userMessage(),
        "Shortcut  is taken \u2014 choose another in Settings");
    EXPECT_EQ(ReadingError(ReadingError::Kind::SecureField).userMessage(), "Secure field \u2014 not reading");
    EXPECT_EQ(ReadingError(ReadingError::Kind::CaptureNotAllowed).userMessage(),
        "This app doesn't allow screen reading here");
    // A Wayland desktop's capture: what is missing, or that the desktop did not allow it; never that an app refused.
    EXPECT_EQ(ReadingError(ReadingError::Kind::ScreenCaptureUnavailable).userMessage(),
        "This desktop offers no screen capture: install xdg-desktop-portal-wlr and PipeWire");
    // With no detail the refusal message stops short; with detail it adds "you declined it." and
    // then the detail text.
    EXPECT_EQ(ReadingError::screenCaptureRefused("").userMessage(), "Screen capture was not allowed");
    EXPECT_EQ(ReadingError::screenCaptureRefused("To allow it, answer Allow.").userMessage(),
        "Screen capture was not allowed: you declined it. To allow it, answer Allow.");
    // The detail text takes part in equality.
    EXPECT_NE(ReadingError::screenCaptureRefused(""), ReadingError::screenCaptureRefused("x"));
    // A refusal is not a permission problem; only the two PermissionNeeded kinds below are.
    EXPECT_FALSE(ReadingError::screenCaptureRefused("x").isPermissionProblem());
    EXPECT_EQ(ReadingError::appExcluded("A"), ReadingError::appExcluded("A"));
    EXPECT_NE(ReadingError::appExcluded("A"), ReadingError::appExcluded("B"));
    // The same argument under a different kind compares unequal.
    EXPECT_NE(ReadingError::appExcluded("A"), ReadingError::hotkeyRegistrationFailed("A"));
    EXPECT_TRUE(ReadingError(ReadingError::Kind::AccessibilityPermissionNeeded).isPermissionProblem());
    EXPECT_TRUE(ReadingError(ReadingError::Kind::ScreenCapturePermissionNeeded).isPermissionProblem());
    EXPECT_FALSE(ReadingError(ReadingError::Kind::SecureField).isPermissionProblem());
}
