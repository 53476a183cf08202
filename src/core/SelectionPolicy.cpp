#include "SelectionPolicy.h"

#include "UnicodeText.h"

#include <algorithm>

namespace sayloft::SelectionPolicy {

namespace {

bool isBlank(const std::u16string& text)
{
    return Unicode::trimWhitespaceAndNewlines(text).empty();
}

// A single-line field whose whole value is selected while the pointer is elsewhere: the user did not
// choose that selection for reading (a search field keeps its text selected after a search).
bool isWholeFieldSelectedElsewhere(const SelectionObservation& o)
{
    const auto& roles = SelectionObservation::kSingleLineRoles;
    return o.focusedRole && std::find(roles.begin(), roles.end(), *o.focusedRole) != roles.end()
        && !o.pointerOverFocusedElement && o.selectedRange && o.focusedValueLength && *o.focusedValueLength >= 1
        && o.selectedRange->location == 0 && o.selectedRange->length >= *o.focusedValueLength;
}

} // namespace

SelectionDecision decide(const SelectionObservation& o)
{
    if (!o.focusedElementPID || *o.focusedElementPID != o.frontmostPID) {
        return SelectionDecision::useCursor();
    }
    if (o.isSecure) {
        return SelectionDecision::refuse(ReadingError::Kind::SecureField);
    }
    if (isWholeFieldSelectedElsewhere(o)) {
        return SelectionDecision::useCursor();
    }
    if (o.selectedText && !isBlank(*o.selectedText)) {
        return SelectionDecision::readSelection(*o.selectedText);
    }
    if (!o.selectedRange) {
        return SelectionDecision::useCursor();
    }
    if (o.selectedRange->location == kNotFound || o.selectedRange->length < 1) {
        return SelectionDecision::useCursor();
    }
    if (o.textForSelectedRange && !isBlank(*o.textForSelectedRange)
        && o.selectedRange->length >= static_cast<std::int64_t>(o.textForSelectedRange->size())) {
        return SelectionDecision::readSelection(*o.textForSelectedRange);
    }
    if (o.selectedText) {
        return SelectionDecision::useCursor();
    }
    if (!o.textForSelectedRange) {
        return SelectionDecision::refuse(ReadingError::Kind::SelectionUnsupported);
    }
    return SelectionDecision::useCursor();
}

} // namespace sayloft::SelectionPolicy
