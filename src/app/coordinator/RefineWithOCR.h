#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "capture/RgbaImage.h"
#include "common/SharedTask.h"
#include "coordinator/TextLookup.h"

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace sayloft {

struct AnchorRefinementHint;
struct CapturedImage;

namespace TextLookup {

// A reading start found on screen: the blocks from the pointed word on and how exactly that word is known.
struct RefinedStart
{
    std::vector<ReadingBlock> blocks;
    AnchorPrecision precision = AnchorPrecision::Word;
};

// What a refinement settled: a start found on screen, or nothing, where the accessibility layer's
// own start stands; or that the pointed words stand in more than one place of the leaf and their
// places on screen cannot tell which is pointed at, so that the accessibility start cannot be
// trusted and the window's image is read instead.
struct Refinement
{
    std::optional<RefinedStart> start;
    bool readWindow = false;
};

inline constexpr double kStripHalfHeight = 30; // points of the strip above and below the pointer
inline constexpr double kStripMargin = 4; // points the strip reaches beyond the leaf on each side
inline constexpr std::size_t kWordRunLength = 5; // words taken from the pointed one on
inline constexpr int kMinimumRunWords = 3; // words that must still match near the end of the leaf

// The strip around the pointer that is recognised for a leaf: the leaf's width plus 4 points on
// each side, 30 points above and below the pointer.
ScreenRect refinementStrip(const ScreenRect& leafFrame, ScreenPoint pointer);

// The pixels of a strip's image that hold the pointed words, and a column where they may be cut in
// two (0 for none).
struct PointedWords
{
    PixelRect part;
    std::int64_t cut = 0;
    bool operator==(const PointedWords&) const = default;
};

// The part of a strip's image (showing `area`) that holds the words the refinement reads, so that
// it can be recognised before the whole strip. Its rows are the pointed line's (the rows of ink
// nearest the pointer, when it lies as near them as lineUnderPointer asks of a line) with up to half
// the line's height of blank rows above and below: the lines around it need not be recognised.
// Its columns run from the middle of the last word space left of the pointer to the middle of the
// fifth right of it, and no further than a word space beyond the line's ink. A word space is a run
// of blank columns at least 0.35 line heights wide. Recognition takes time in proportion to the
// width, so two halves recognised side by side take half as long: the cut lies in the middle of the
// word space nearest the part's middle, when the part holds three words or more. Nothing when the
// pointer has no line within reach or when the part would be three quarters of the width or more.
std::optional<PointedWords> pointedWordsPart(const RgbaImage& image, ScreenRect area, ScreenPoint pointer);
// The line under the pointer: the nearest line vertically (the first of equals), when nearer
// than its height, or than 8 points for a line no higher than that; absent when none is.
std::optional<std::size_t> lineUnderPointer(const std::vector<OCRLine>& lines, ScreenPoint pointer);

// Of the places of one run in a leaf (from TextAlignment::places), the one around which the most
// words match what the screen shows: `before`, the words shown before the run in reading order
// (the nearest last), and `after`, the run and the words shown after it. Nothing when two places
// match equally far.
std::optional<std::size_t> placeByWordsAround(const std::vector<std::int64_t>& places,
    const std::vector<std::u16string>& before, const std::vector<std::u16string>& after, std::u16string_view text);
// Of the places of one run in a leaf, the pointed one by where the application draws their first
// characters (`boxes`, one per place, in the text's order): the place whose box lies on the
// pointer's line (less than half its height above or below the pointer) and begins nearest the pointer,
// no further right of it than the box is high. Nothing when a box is missing, when the boxes do not
// follow one another down the screen as the text does (an application that places its characters
// wrongly), or when no box lies on the pointer's line.
std::optional<std::size_t> pointedPlace(const std::vector<std::optional<ScreenRect>>& boxes, ScreenPoint pointer);

// The strip at the pointer as a refinement captured and recognised it, kept by a caller that looks
// for the pointed words in several texts across the same strip (the applications on a shared
// screen), so that the strip is captured and recognised once for all of them; and the image of the
// view that words around a repeated run were recognised from. Empty
// until a refinement fills it; a refinement of another strip or pointer starts it afresh. Main thread.
struct StripMemory
{
    ScreenRect strip;
    ScreenPoint pointer;
    std::shared_ptr<const CapturedImage> shot;
    std::optional<std::vector<OCRLine>> pointedLines; // the part of the strip that holds the pointed words
    std::optional<std::vector<OCRLine>> stripLines; // the whole strip
    // The whole strip's recognition, begun by the caller while it waits for the texts; awaited
    // instead of recognising the strip again.
    std::optional<SharedTask<std::vector<OCRLine>>> stripAhead;
    ScreenRect viewArea;
    std::shared_ptr<const CapturedImage> view;
    // Each part recognised of the strip's or the view's image, by the image and its pixels in it.
    std::map<std::tuple<const CapturedImage*, std::int64_t, std::int64_t, std::int64_t, std::int64_t>,
        std::vector<OCRLine>>
        parts;
};

// What the window a refinement is handed stands for: the window under the pointer as the window
// system or the compositor names it, or a whole screen whose windows are not known. Only within
// a known window are the lines around the pointed words cut from its image: across a screen they
// would run on into the windows beside.
enum class PointedWindow { Known, Unknown };

// What a refinement across `window` at `pointer` recognises first, made ahead: the strip for a
// leaf with `leafFrame` captured into `memory` (unless it holds it already) and the pointed words in
// it recognised (pointedWordsPart); a refinement with the same memory then takes them from it. So
// that a caller can have the screen recognised while it asks the applications for their texts. With
// `watch`, marks as refineWithOCR; it must outlive the task. Throws as refineWithOCR. Main thread.
QCoro::Task<> recognizeStripAhead(ScreenRect leafFrame, TargetWindow window, ScreenPoint pointer, Services services,
    std::shared_ptr<StripMemory> memory, Stopwatch* watch = nullptr);

// Sharpens the start of an accessibility reading whose pointed word is not known: captures a
// thin strip around the pointer and recognises it quickly (the pointed words first, see
// pointedWordsPart, and the whole strip when they cannot be placed), takes up to five words
// from the pointed one on, finds them once in the leaf's text and asks the hint for the blocks
// from the resolved start, through the services' recognition and selection extractor (for its
// trace). Where they stand in several places: the one that the strip's lines above and below them
// tell (placeByWordsAround), where the whole strip was recognised; else the one that more words
// around them tell, recognised from one image of the view (the leaf's frame within the window's
// bounds, never past them however large the frame: a text view may call the whole monitor its
// frame) a run of words at a time on each side, the rest of the pointed line first and then the lines above
// and below, nearest first, only while the place is in doubt; else the one drawn under the pointer
// (pointedPlace, from the hint's character boxes, asked meanwhile). Where even the whole view's
// words cannot tell, readWindow. In a window that is not known (`pointedWindow`), the whole strip,
// whose recognition tells its columns apart, is recognised instead of the words around the run,
// and readWindow where it cannot tell. The strip too lies within the window's bounds. Nothing (with a trace line) when
// the words cannot be placed. Throws the errors of the capture and the recognition, and TaskCancelled when the
// services' owner is gone. With `memory`, what it holds of the same strip is used and what is captured or recognised
// anew is kept in it. With `watch`, its steps are marked on it ("strip" captured, "words" the pointed words recognised,
// "strip-words" the whole strip); it must outlive the task. Main thread.
QCoro::Task<Refinement> refineWithOCR(AnchorRefinementHint hint, TargetWindow window, ScreenPoint pointer,
    Services services, std::shared_ptr<StripMemory> memory = nullptr,
    PointedWindow pointedWindow = PointedWindow::Known, Stopwatch* watch = nullptr);

} // namespace TextLookup
} // namespace sayloft
