#pragma once

#include "UTF16Text.h"
#include "capture/RgbaImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

enum class RecognitionLevel { Fast, Accurate };

// How the text of an image is laid out. Page: anything a window shows (columns, sidebars,
// captions), found by the recogniser. Block: lines of text one under another and nothing else,
// such as the highlight bars cut out of a window; a word of one or two letters alone on a page
// is taken for a speck, in a block it is read.
enum class TextLayout { Page, Block };

// A box in image pixels: origin at the top-left corner of the image, y downward.
struct ImageBox
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ImageBox&) const = default;
};

// One word of a recognised line: the text between two word boundaries of the line (punctuation
// and blanks are not words), its box and where it lies in the line's text.
struct RecognizedWord
{
    std::u16string text;
    ImageBox box;
    Utf16Range range; // UTF-16 code units of the line's text
    bool operator==(const RecognizedWord&) const = default;
};

// One recognised line: its best text (no leading or trailing blanks), box, confidence 0 to 1 and
// the words that could be boxed, in text order.
struct RecognizedLine
{
    std::u16string text;
    ImageBox box;
    float confidence = 0;
    std::vector<RecognizedWord> words;
    bool operator==(const RecognizedLine&) const = default;
};

struct RecognitionRequest
{
    RecognitionLevel level = RecognitionLevel::Accurate;
    // Language identifiers from supportedLanguages() in order of preference; empty asks the
    // recogniser to choose by itself.
    std::vector<std::string> languages;
    TextLayout layout = TextLayout::Page;
};

// On-device text recognition of a still image. recognize() is synchronous and blocks for the
// recognition (up to seconds for a full screen); it may be called from several worker threads at
// once. Never call it on the GUI thread. Owned by the application's composition root.
class TextRecognizer
{
public:
    TextRecognizer() = default;
    virtual ~TextRecognizer() = default;
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The language identifiers (BCP 47, such as "en-US") that recognition can use at that level;
    // empty when none can be listed.
    virtual std::vector<std::string> supportedLanguages(RecognitionLevel level) = 0;
    // The lines of an RGBA image in the recogniser's order; an empty list when there is no text.
    // An error text when the recogniser cannot run at all (no language data, a broken image).
    virtual std::variant<std::vector<RecognizedLine>, std::string> recognize(
        const RgbaImage& image, const RecognitionRequest& request)
        = 0;
    // Loads what recognize() on the calling thread needs for `request`, so that the first
    // recognition there does not wait for it. Errors are left for recognize() to report.
    virtual void prepare(const RecognitionRequest& request) = 0;
};

} // namespace sayloft
