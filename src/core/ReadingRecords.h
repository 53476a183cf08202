#pragma once

#include "Geometry.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// The plain values that describe one reading from end to end. No state, no I/O; copied by value.
// Stored or printed enumerations convert to and from their case names; conversion from text is
// exact (case included) and gives nothing for anything else.

enum class ReadingMode { SelectionOnly, CursorContinuous };
std::string_view toString(ReadingMode mode);
std::optional<ReadingMode> readingModeFromString(std::string_view raw);

enum class TextOrigin { AccessibilitySelection, AccessibilityCursor, LocalOCR };
std::string_view toString(TextOrigin origin);
std::optional<TextOrigin> textOriginFromString(std::string_view raw);
// How the diagnostics and the status detail show the origin.
std::string_view label(TextOrigin origin);

// How exactly the start of a reading is known, finest first; raw values 0 to 5.
enum class AnchorPrecision { Character = 0, Word = 1, Sentence = 2, Line = 3, Paragraph = 4, Element = 5 };
inline int rawValue(AnchorPrecision p)
{
    return static_cast<int>(p);
}
std::optional<AnchorPrecision> anchorPrecisionFromRaw(std::int64_t raw);
// The case name ("character" ... "element").
std::string_view toString(AnchorPrecision precision);
std::optional<AnchorPrecision> anchorPrecisionFromString(std::string_view raw);

// How far the text at the start can be trusted; ordered by rank low 0 < medium 1 < high 2.
enum class ConfidenceCategory { Low = 0, Medium = 1, High = 2 };
inline int rank(ConfidenceCategory c)
{
    return static_cast<int>(c);
}
std::string_view toString(ConfidenceCategory confidence);
std::optional<ConfidenceCategory> confidenceCategoryFromString(std::string_view raw);

// Why a reading ended; no raw value.
enum class ReadingEndReason {
    SelectionCompleted,
    AvailableContentEnded,
    VisibleTextEnded,
    ReadingLimitReached,
    ManuallyStopped,
};
std::string_view statusText(ReadingEndReason reason);

enum class BlockRole {
    Title,
    Heading,
    Body,
    ListItem,
    Quote,
    Caption,
    Code,
    Table,
    Footnote,
    Navigation,
    Button,
    Sidebar,
    Footer,
    Unknown,
};
std::string_view toString(BlockRole role);
std::optional<BlockRole> blockRoleFromString(std::string_view raw);

// One unit of text to read.
struct ReadingBlock
{
    std::string id; // upper-case UUID; every new block gets a new one
    std::u16string text; // as found; may hold line breaks
    BlockRole role = BlockRole::Body;
    std::optional<ScreenRect> bounds; // absent when the producer does not know it
    std::int64_t sourceOrder = 0; // position in the producer's order

    bool operator==(const ReadingBlock&) const = default;
};

// A block with a fresh id.
ReadingBlock makeBlock(std::u16string text, BlockRole role, std::optional<ScreenRect> bounds, std::int64_t sourceOrder);

// What one lookup hands to the reading session. Deliberately without equality.
struct ReadingPayload
{
    ReadingMode mode;
    TextOrigin origin;
    std::vector<ReadingBlock> blocks;
    AnchorPrecision precision;
    ConfidenceCategory confidence;
    bool canContinueOffscreen;
    bool truncatedAtLimit;
    std::optional<std::string> sourceBundleID;

    // Sum of the blocks' UTF-16 lengths.
    std::int64_t totalUTF16() const;
    // The end reason of a reading whose text has all been spoken; never ManuallyStopped.
    ReadingEndReason naturalEndReason() const;
};

// The one error a failed reading reports; its message is shown to the user.
class ReadingError
{
public:
    enum class Kind {
        AppExcluded, // carries an application name
        HotkeyRegistrationFailed, // carries a shortcut's display text
        AccessibilityPermissionNeeded,
        ScreenCapturePermissionNeeded,
        NoExternalWindow,
        NoReadableTextNearCursor,
        AmbiguousPosition,
        SecureField,
        CaptureNotAllowed,
        OcrFoundNothing,
        SelectionUnsupported,
        ElementInvalidated,
        AppNotResponding,
        SpeechUnavailable,
        // The sound output went away under a reading (the sound server ended) and has not come back.
        AudioOutputUnavailable,
        // The desktop offers no screen capture service at all (a Wayland desktop without its portal).
        ScreenCaptureUnavailable,
        // The desktop did not let the screen be captured: the user declined (carries how to allow it
        // later) or did not answer its consent dialog (carries nothing).
        ScreenCaptureRefused,
    };

    // For the cases without a text; the carried text of the others is empty.
    ReadingError(Kind kind)
        : m_kind(kind)
    {
    }
    static ReadingError appExcluded(std::string appName) { return { Kind::AppExcluded, std::move(appName) }; }
    static ReadingError hotkeyRegistrationFailed(std::string shortcut)
    {
        return { Kind::HotkeyRegistrationFailed, std::move(shortcut) };
    }
    // `howToAllow`: a sentence telling the user where to allow it later; empty when nobody answered.
    static ReadingError screenCaptureRefused(std::string howToAllow)
    {
        return { Kind::ScreenCaptureRefused, std::move(howToAllow) };
    }

    Kind kind() const { return m_kind; }
    // The application name, shortcut text or how to allow capture, UTF-8; empty for the other cases.
    const std::string& detail() const { return m_detail; }
    // The message shown to the user, UTF-8.
    std::string userMessage() const;
    bool isPermissionProblem() const;

    bool operator==(const ReadingError&) const = default;

private:
    ReadingError(Kind kind, std::string detail)
        : m_kind(kind)
        , m_detail(std::move(detail))
    {
    }
    Kind m_kind;
    std::string m_detail;
};

} // namespace sayloft
