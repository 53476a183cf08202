#pragma once

#include "ReadingRecords.h"
#include "UTF16Text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sayloft {

// What the selection extractor saw in the frontmost application before a lookup.
// Fields are given in declaration order; selectionHint is set afterwards by the extractor.
struct SelectionObservation
{
    // Roles of fields that hold one line of text.
    static constexpr std::array<std::string_view, 3> kSingleLineRoles
        = { "AXTextField", "AXComboBox", "AXSearchField" };

    std::int32_t frontmostPID = 0;
    std::optional<std::int32_t> focusedElementPID; // the application that owns the focused element
    bool isSecure = false; // the focused element is a password field
    std::optional<std::u16string> selectedText; // as the focused element reports it
    std::optional<Utf16Range> selectedRange; // as the focused element reports it
    std::optional<std::u16string> textForSelectedRange; // asked for separately when a range is reported
    std::optional<std::string> focusedRole; // such as "AXTextField"
    std::optional<std::int64_t> focusedValueLength; // in UTF-16 units
    bool pointerOverFocusedElement = false;
    std::optional<std::string> selectionHint; // a UTF-8 message for the user; no decision reads it
};

// The selection policy's answer: read this selection text, refuse with an error, or read at the pointer.
// Equal when the same kind with equal carried values.
class SelectionDecision
{
public:
    enum class Kind { ReadSelection, Refuse, UseCursor };

    static SelectionDecision readSelection(std::u16string text) { return { Kind::ReadSelection, std::move(text), {} }; }
    static SelectionDecision refuse(ReadingError error) { return { Kind::Refuse, {}, std::move(error) }; }
    static SelectionDecision useCursor() { return { Kind::UseCursor, {}, {} }; }

    Kind kind() const { return m_kind; }
    // The selection text to read; empty unless ReadSelection.
    const std::u16string& text() const { return m_text; }
    // The error to report; absent unless Refuse.
    const std::optional<ReadingError>& error() const { return m_error; }

    bool operator==(const SelectionDecision&) const = default;

private:
    SelectionDecision(Kind kind, std::u16string text, std::optional<ReadingError> error)
        : m_kind(kind)
        , m_text(std::move(text))
        , m_error(std::move(error))
    {
    }
    Kind m_kind;
    std::u16string m_text;
    std::optional<ReadingError> m_error;
};

// Decides between reading the selection, refusing, and reading at the pointer. Pure; any thread.
namespace SelectionPolicy {

SelectionDecision decide(const SelectionObservation& observation);

} // namespace SelectionPolicy
} // namespace sayloft
