#include "ReadingRecords.h"

#include "Uuid.h"

#include <array>
#include <utility>

namespace sayloft {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view raw)
{
    for (const auto& [value, name] : table) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

constexpr std::array<std::pair<ReadingMode, std::string_view>, 2> kModes { {
    { ReadingMode::SelectionOnly, "selectionOnly" },
    { ReadingMode::CursorContinuous, "cursorContinuous" },
} };

constexpr std::array<std::pair<TextOrigin, std::string_view>, 3> kOrigins { {
    { TextOrigin::AccessibilitySelection, "accessibilitySelection" },
    { TextOrigin::AccessibilityCursor, "accessibilityCursor" },
    { TextOrigin::LocalOCR, "localOCR" },
} };

constexpr std::array<std::pair<AnchorPrecision, std::string_view>, 6> kPrecisions { {
    { AnchorPrecision::Character, "character" },
    { AnchorPrecision::Word, "word" },
    { AnchorPrecision::Sentence, "sentence" },
    { AnchorPrecision::Line, "line" },
    { AnchorPrecision::Paragraph, "paragraph" },
    { AnchorPrecision::Element, "element" },
} };

constexpr std::array<std::pair<ConfidenceCategory, std::string_view>, 3> kConfidences { {
    { ConfidenceCategory::Low, "low" },
    { ConfidenceCategory::Medium, "medium" },
    { ConfidenceCategory::High, "high" },
} };

constexpr std::array<std::pair<BlockRole, std::string_view>, 14> kRoles { {
    { BlockRole::Title, "title" },
    { BlockRole::Heading, "heading" },
    { BlockRole::Body, "body" },
    { BlockRole::ListItem, "listItem" },
    { BlockRole::Quote, "quote" },
    { BlockRole::Caption, "caption" },
    { BlockRole::Code, "code" },
    { BlockRole::Table, "table" },
    { BlockRole::Footnote, "footnote" },
    { BlockRole::Navigation, "navigation" },
    { BlockRole::Button, "button" },
    { BlockRole::Sidebar, "sidebar" },
    { BlockRole::Footer, "footer" },
    { BlockRole::Unknown, "unknown" },
} };

} // namespace

std::string_view toString(ReadingMode mode)
{
    return nameOf(kModes, mode);
}

std::optional<ReadingMode> readingModeFromString(std::string_view raw)
{
    return lookup(kModes, raw);
}

std::string_view toString(TextOrigin origin)
{
    return nameOf(kOrigins, origin);
}

std::optional<TextOrigin> textOriginFromString(std::string_view raw)
{
    return lookup(kOrigins, raw);
}

std::string_view label(TextOrigin origin)
{
    switch (origin) {
    case TextOrigin::AccessibilitySelection:
        return "Selection (Accessibility)";
    case TextOrigin::AccessibilityCursor:
        return "Accessibility text";
    case TextOrigin::LocalOCR:
        return "On-device OCR (visible text)";
    }
    return {};
}

std::optional<AnchorPrecision> anchorPrecisionFromRaw(std::int64_t raw)
{
    if (raw < 0 || raw > 5) {
        return std::nullopt;
    }
    return static_cast<AnchorPrecision>(raw);
}

std::string_view toString(AnchorPrecision precision)
{
    return nameOf(kPrecisions, precision);
}

std::optional<AnchorPrecision> anchorPrecisionFromString(std::string_view raw)
{
    return lookup(kPrecisions, raw);
}

std::string_view toString(ConfidenceCategory confidence)
{
    return nameOf(kConfidences, confidence);
}

std::optional<ConfidenceCategory> confidenceCategoryFromString(std::string_view raw)
{
    return lookup(kConfidences, raw);
}

std::string_view statusText(ReadingEndReason reason)
{
    switch (reason) {
    case ReadingEndReason::SelectionCompleted:
        return "Finished selection";
    case ReadingEndReason::AvailableContentEnded:
        return "Finished available document";
    case ReadingEndReason::VisibleTextEnded:
        return "End of visible text";
    case ReadingEndReason::ReadingLimitReached:
        return "Stopped at reading limit";
    case ReadingEndReason::ManuallyStopped:
        return "Stopped";
    }
    return {};
}

std::string_view toString(BlockRole role)
{
    return nameOf(kRoles, role);
}

std::optional<BlockRole> blockRoleFromString(std::string_view raw)
{
    return lookup(kRoles, raw);
}

ReadingBlock makeBlock(std::u16string text, BlockRole role, std::optional<ScreenRect> bounds, std::int64_t sourceOrder)
{
    return ReadingBlock { createUuid(), std::move(text), role, bounds, sourceOrder };
}

std::int64_t ReadingPayload::totalUTF16() const
{
    std::int64_t total = 0;
    for (const auto& block : blocks) {
        total += static_cast<std::int64_t>(block.text.size());
    }
    return total;
}

ReadingEndReason ReadingPayload::naturalEndReason() const
{
    if (mode == ReadingMode::SelectionOnly) {
        return ReadingEndReason::SelectionCompleted;
    }
    if (truncatedAtLimit) {
        return ReadingEndReason::ReadingLimitReached;
    }
    if (origin == TextOrigin::LocalOCR) {
        return ReadingEndReason::VisibleTextEnded;
    }
    return ReadingEndReason::AvailableContentEnded;
}

std::string ReadingError::userMessage() const
{
    switch (m_kind) {
    case Kind::AppExcluded:
        return "Reading is turned off for " + m_detail;
    case Kind::HotkeyRegistrationFailed:
        return "Shortcut " + m_detail + " is taken \u2014 choose another in Settings";
    case Kind::AccessibilityPermissionNeeded:
        return "Accessibility permission needed";
    case Kind::ScreenCapturePermissionNeeded:
        return "No accessible text here. Screen capture permission needed for OCR";
    case Kind::NoExternalWindow:
        return "No app window under the pointer";
    case Kind::NoReadableTextNearCursor:
        return "No readable text near cursor";
    case Kind::AmbiguousPosition:
        return "Pointer is between columns \u2014 point closer to the text";
    case Kind::SecureField:
        return "Secure field \u2014 not reading";
    case Kind::CaptureNotAllowed:
        return "This app doesn't allow screen reading here";
    case Kind::OcrFoundNothing:
        return "No readable text found on screen near cursor";
    case Kind::SelectionUnsupported:
        return "This app has a selection but doesn't expose its text";
    case Kind::ElementInvalidated:
        return "The text changed before it could be read \u2014 try again";
    case Kind::AppNotResponding:
        return "The app didn't respond in time \u2014 try again";
    case Kind::SpeechUnavailable:
        return "Selected voice is unavailable";
    case Kind::AudioOutputUnavailable:
        return "No sound output \u2014 check that the sound server is running";
    case Kind::ScreenCaptureUnavailable:
        return "This desktop offers no screen capture: install xdg-desktop-portal-wlr and PipeWire";
    case Kind::ScreenCaptureRefused:
        if (m_detail.empty())
            return "Screen capture was not allowed";
        return "Screen capture was not allowed: you declined it. " + m_detail;
    }
    return {};
}

bool ReadingError::isPermissionProblem() const
{
    return m_kind == Kind::AccessibilityPermissionNeeded || m_kind == Kind::ScreenCapturePermissionNeeded;
}

} // namespace sayloft
