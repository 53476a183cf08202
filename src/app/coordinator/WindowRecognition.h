#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "Stopwatch.h"
#include "capture/RgbaImage.h"
#include "coordinator/TextLookup.h"
#include "ocr/TextRecognizer.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class ScreenOCR;
class WindowCapture;
class ScreenOCRFailure;
struct CapturedImage;

// The end of a text lookup that found no accessible text: the window under the pointer is read
// from its image. A band around the pointer first, so that speech can start after one small
// recognition, and the rest of the window later through an OCR continuation; a larger region at
// once when the band is not one column or reaches too close to the window's bottom. Main thread.
namespace WindowRecognition {

inline constexpr double kBandAbove = 60; // points of the band above the pointer
inline constexpr double kBandBelow = 300; // points of the band below the pointer
inline constexpr double kMinRemainingBelow = 60; // a band needs more than this much window below it
inline constexpr double kLargerAbove = 260; // points of the larger region above the pointer
inline constexpr double kCutMargin = 24; // blocks reaching into the band's last points wait for the rest
inline constexpr double kTitleBarHeight = 28; // text this close to the top of a title bar is in it

// Where to look in a window (bounds B) for a pointer p, in global points.
struct Regions
{
    std::optional<ScreenRect> band; // absent when too little of the window would remain below it
    ScreenRect larger;
    double cutLine = 0; // blocks must end above this to be read from the band
};
Regions regions(const ScreenRect& bounds, ScreenPoint pointer);

// The bottom of the window's title bar in global points, where its image shows one (the capture
// says where); text above it is the window's title, not its content. Nothing when the image shows
// no title bar, where the window manager draws it outside the window: even the first line is content.
std::optional<double> titleBarBottom(WindowCapture& capture, const TargetWindow& window);

// The longest leading run of blocks that have bounds ending above the cut line.
std::vector<ReadingBlock> blocksBeforeCut(const std::vector<ReadingBlock>& blocks, double cutLine);

// A capture or recognition failure as the exception the lookup ends with: the ReadingError for
// the user, TaskCancelled, or a runtime error with the recogniser's message.
[[noreturn]] void throwFailure(const ScreenOCRFailure& failure);

// One region of the window, captured. Throws as above.
QCoro::Task<CapturedImage> captureRegion(ScreenOCR& ocr, TargetWindow window, ScreenRect region);
// An image of `area` captured before, recognised as laid out as `layout` says; lines in screen points.
// Throws as above.
QCoro::Task<std::vector<OCRLine>> recognizeImage(
    ScreenOCR& ocr, RgbaImage image, ScreenRect area, bool fast, TextLayout layout = TextLayout::Page);

// Leaves out the text of the window's own bars, where `image` shows `area` of a window with
// `bounds`: a line on another background than most of the image that reaches into the last of its
// own heights above the window's bottom (a status bar, a pager's prompt at the foot of the window),
// and a line in reverse video that no other line of the image follows (a pager's prompt right under
// a short file). A band that ends above the window's bottom cannot tell such a line from a
// highlighted one that more text follows below the band; it leaves the line to the rest of the
// window, which is read from above it. The lines that remain, in order.
std::vector<OCRLine> removingBars(
    std::vector<OCRLine> lines, const RgbaImage& image, ScreenRect area, ScreenRect bounds);

// The content of one region of the window: accurately recognised, the window's bars left out. The
// region is cut from `windowImage` where that shows it, else captured.
QCoro::Task<std::vector<OCRLine>> recognizeContent(
    ScreenOCR& ocr, TargetWindow window, std::shared_ptr<const CapturedImage> windowImage, ScreenRect region);

// The rest of a window whose first band was read: the part below `rest.top`, recognised, without
// its interface text, in reading order; a block that starts above the band's edge, less 2 points,
// was read with the band and is left out. Nothing when no more than 8 points of the window remain.
// The rest is cut from the continuation's window image, else captured. The window capture says
// where the window shows a title bar. Throws as captureRegion.
QCoro::Task<std::vector<ReadingBlock>> readRest(ScreenOCR& ocr, WindowCapture& capture, OCRContinuation rest);

// Reads the window from its image after the secure-focus test, with its control frames read
// alongside. `bundleID` is the window application's, for the payload. `windowImage`: the whole
// window as the lookup captured it already; without one, the larger region (which holds the band and
// all below it) is captured once here. Every region is cut from that one image, which the
// continuation carries on: through the desktop's screenshot portal each capture is a screenshot of
// the whole desktop, which some desktops also keep as a file. Throws the ReadingError of the capture, the recognition
// or the reading order, or TaskCancelled.
// `pointedColumnOnly`: the window is a whole screen whose windows are not known; only the pointed
// column is read (ReadingOrderEngine's Config), at once from the larger region, whose rest no
// continuation could tell from the windows beside.
QCoro::Task<LookupResult> recognize(TextLookup::Services services, TargetWindow window, ScreenPoint pointer,
    std::optional<std::string> bundleID, Stopwatch watch, std::shared_ptr<const CapturedImage> windowImage = {},
    bool pointedColumnOnly = false);

} // namespace WindowRecognition
} // namespace sayloft
