#pragma once

#include "Geometry.h"
#include "common/CancellationFlag.h"
#include "extraction/AXCursorResult.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sayloft {

class AccessibilityExtractor;

// Reads the text under the pointer from the pointed word on: finds the element there, refuses
// password fields, reads a nearby text view directly when there is one (each tried once; in a web
// document only an editable text counts), and otherwise walks the leaves below the content root.
// Stateless apart from the extractor's quick-walk and cancellation flags, which are set for the
// length of one call; runs on the extractor's worker thread.
namespace AXTextAtPointer {

constexpr int kChainLength = 60; // ancestors of the element under the pointer, itself included
constexpr int kChainTraced = 6; // of them named in the trace
constexpr int kSecureTested = 3; // of them tested for a password field
constexpr int kTextViewCandidates = 5; // of them tried as text views
constexpr int kTextAreaParents = 3; // of them whose children are searched for text areas
constexpr int kTextAreaChildren = 50; // children of each searched
// A page's document that the browser shows before it has built the page's objects is asked again
// at the pointer every kDocumentPoll seconds, at most kDocumentPolls times (kDocumentWait in all).
constexpr double kDocumentPoll = 0.1;
constexpr int kDocumentPolls = 20;
constexpr double kDocumentWait = kDocumentPoll * kDocumentPolls;

// The text at `point` in the application with process id `pid`; `folder` is the folder of its
// executable, used to switch Chromium and Electron applications to full accessibility. Absent when
// accessibility offers no text there (each way out leaves a trace line). Throws the secureField
// ReadingError when the pointer is over a password field, before any text is read; throws
// TaskCancelled at the next element a walk visits, or while it waits for a page's document, once
// `cancelled` is set.
std::optional<AXCursorResult> extract(AccessibilityExtractor& extractor, std::int32_t pid, ScreenPoint point,
    std::optional<std::filesystem::path> folder, bool quick, CancellationFlag cancelled = {});

} // namespace AXTextAtPointer
} // namespace sayloft
