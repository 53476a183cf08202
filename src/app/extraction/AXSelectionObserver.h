#pragma once

#include "Geometry.h"
#include "SelectionPolicy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class AccessibilityExtractor;
class AXElement;

// Gathers what is selected in the frontmost application into one SelectionObservation: the focused
// element's own selection, else a selection held in text markers, else the selection of the web
// page around the focus or under the pointer (including the inner text area of a Google Docs
// document), and a tip for Google Docs documents that hide their selection. It decides nothing;
// SelectionPolicy does. Stateless; every function runs on the extractor's worker thread and never
// throws: what cannot be read is left absent. Texts are returned as read, untrimmed.
namespace AXSelectionObserver {

// The range text is asked for only for ranges of 1 to this many UTF-16 units.
constexpr std::int64_t kMaxRangeText = 2000000;
// Text-marker selections of web areas longer than this (UTF-16 units) are passed over.
constexpr std::int64_t kMaxWebMarkerText = 2000000;
// Ancestors looked at around the focus and the pointer, the element itself included.
constexpr int kChainLength = 40;
// Elements searched for the inner text area of a Google Docs document.
constexpr int kDocsInnerSearchLimit = 3000;
// Elements looked at below an element whose selection holds only object placeholders.
constexpr int kChildSelectionLimit = 3000;
// How deep below it the selected children are looked for.
constexpr int kChildSelectionDepth = 12;
// What Google Docs document addresses hold: the host followed by the document path.
constexpr std::u16string_view kGoogleDocsDocumentPath = u"docs.google.com/document";

// The tip shown when a Google Docs document hides its selection (UTF-8).
std::string googleDocsHint();

SelectionObservation observe(AccessibilityExtractor& extractor, std::int32_t frontPID, ScreenPoint point);

// The text of an element's selected text-marker range.
std::optional<std::u16string> markerSelection(const AXElement& element);

// The selected text of the web page around the focused element or under the pointer (only an
// element of process `pid` counts there). `focusChain` is the focused element's `ancestors`.
std::optional<std::u16string> webPageSelection(AccessibilityExtractor& extractor, const AXElement& app,
    const std::vector<AXElement>& focusChain, ScreenPoint point, std::int32_t pid);

// Whether a selected text holds object placeholders (U+FFFC) and nothing else but blanks: the
// selection lies in the element's children, each of which stands in its text as one placeholder
// (a PDF viewer's text layer, whose lines are children).
bool holdsOnlyPlaceholders(std::u16string_view text);

// The selected text of the children of `element` (and theirs, where they too hold only
// placeholders), their selected parts joined as a reading joins text leaves by where they stand
// on screen: the lines of one paragraph with a space (a hyphen at a line end joins the word),
// paragraphs with a blank line. Absent when no child tells a selection.
std::optional<std::u16string> childrenSelection(const AXElement& element);

// Whether the focused element, given with its `ancestors`, lies in a Google Docs document.
bool isGoogleDocs(const std::vector<AXElement>& focusChain);

} // namespace AXSelectionObserver
} // namespace sayloft
