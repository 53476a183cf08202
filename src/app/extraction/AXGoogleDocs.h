#pragma once

#include "Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sayloft {

class AccessibilityExtractor;

// Finds, through the document's DOM as the browser exposes it, the two frames that reading a
// Google Docs document visually needs: the editor area below the menus and toolbars, and the
// frames of the pages in a visible rectangle. Stateless apart from the extractor's editor-frame
// cache; runs on the extractor's worker thread and never throws. Frames are in global top-left
// screen points.
namespace AXGoogleDocs {

constexpr int kChainLength = 60; // ancestors of the focus searched for the document's web area
constexpr int kEditorSearchLimit = 4000; // elements searched for the editor area
constexpr int kPageSearchLimit = 6000; // elements searched for pages
constexpr double kFallbackTopCut = 130; // points cut off the web area's top when no editor element is found
constexpr double kMinEditorSide = 200; // smallest usable editor width and height
constexpr double kMinPageWidth = 200;
constexpr double kMinPageHeight = 100;
constexpr double kCacheAge = 30; // seconds a usable editor frame is reused for its process

// The editor area of the document focused in process `pid`; absent when none is found or it is
// smaller than kMinEditorSide either way (the caller then uses the whole window). A usable frame
// is remembered on the extractor and returned without a search for kCacheAge seconds.
std::optional<ScreenRect> editorFrame(AccessibilityExtractor& extractor, std::int32_t pid);

// The frames of the document's pages that intersect `visible`, in the order found.
std::vector<ScreenRect> pageFrames(AccessibilityExtractor& extractor, std::int32_t pid, ScreenRect visible);

} // namespace AXGoogleDocs
} // namespace sayloft
