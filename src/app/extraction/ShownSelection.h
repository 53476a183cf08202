#pragma once

#include "RecognitionRecords.h"
#include "capture/RgbaImage.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sayloft {

// Whether a window still shows the text that it owns as its selection highlighted. A terminal keeps
// its selection after a click has taken the highlight away, so the selection alone does not say
// that the user sees a highlight; its reverse-video bars in the window's image do, when the text
// recognised in them is the selection's. Pure functions; any thread.
namespace ShownSelection {

// An image of the size of `image` that shows only its highlight bars (the window's own colours
// swapped), each as dark text on a light ground, and white everywhere else; nothing when it has no
// bar. A window drawn light on dark has its light bars taken. Bars two cells of a small terminal
// font wide count, and a bar is kept whole across the rows that its letters leave mostly light
// (the tops of "over"). Its text is lines one under another, to be recognised as a block.
std::optional<RgbaImage> barsImage(const RgbaImage& image);

// Whether the text recognised in the bars shows the selection: most of the selection's first words
// are among the recognised words, each as it is or with one letter misread (words of four letters
// and more), also when it was recognised in two or three pieces of one line. Words are compared as
// TextAlignment normalises them (no case; letters, marks and digits only). False for a selection
// without words.
bool isShown(std::u16string_view selection, const std::vector<OCRLine>& barLines);

} // namespace ShownSelection
} // namespace sayloft
