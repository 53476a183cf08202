#include "extraction/ShownSelection.h"

#include "TextAlignment.h"
#include "ocr/ReverseVideoBars.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace sayloft::ShownSelection {
namespace {

// A highlight bar's dark run in one row: two cells of xterm's smallest common font (6 pixels a
// cell), so that a highlighted word of two letters still shows.
constexpr int kMinHighlightRun = 12;
// A highlighted word of a few letters leaves a row or two mostly light inside its bar, along the
// tops of its small letters (about 40% dark in "dog", in xterm's small font and at 14 pt), and,
// in larger or bolder fonts, a few more. The bar goes on past them: cut there, its letters would
// be recognised in two halves, and the highlight taken for other text than the selection. A row
// that is less dark than this is the end of the bar, not a row of its letters.
constexpr ReverseVideoBars::Bridge kLettersRows { 3, 0.2 };
// The selection's words that are compared, from its start: enough to tell one text from another.
constexpr std::size_t kComparedWords = 30;
// The share of those words that must be seen in the bars.
constexpr double kSeenShare = 0.6;
// Words of at least this many letters may have one letter misread.
constexpr std::size_t kTolerantLength = 4;
// A word may have been recognised in at most this many pieces.
constexpr std::size_t kJoinedPieces = 3;

// The compared words of a selection are found in this many UTF-16 units from its start at most:
// a selection may be a megabyte long.
constexpr std::size_t kComparedPrefix = 4096;

// The words of a text, normalised as the alignment of recognised text compares them.
std::vector<std::u16string> wordsOf(std::u16string_view text)
{
    std::vector<std::u16string> words;
    for (TextAlignment::Token& token : TextAlignment::tokenize(text))
        words.push_back(std::move(token.word));
    return words;
}

// The first kComparedWords words of a selection; a word that the prefix cut is left out.
std::vector<std::u16string> leadingWordsOf(std::u16string_view selection)
{
    std::vector<std::u16string> words = wordsOf(selection.substr(0, kComparedPrefix));
    if (selection.size() > kComparedPrefix && !words.empty())
        words.pop_back();
    if (words.size() > kComparedWords)
        words.resize(kComparedWords);
    return words;
}

// Whether two words differ in one letter at most: one replaced, added or left out.
bool withinOneEdit(const std::u16string& a, const std::u16string& b)
{
    const std::u16string& shorter = a.size() <= b.size() ? a : b;
    const std::u16string& longer = a.size() <= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    if (shorter.size() == longer.size())
        return std::equal(shorter.begin() + std::ptrdiff_t(std::min(i + 1, shorter.size())), shorter.end(),
            longer.begin() + std::ptrdiff_t(std::min(i + 1, longer.size())));
    return std::equal(shorter.begin() + std::ptrdiff_t(i), shorter.end(), longer.begin() + std::ptrdiff_t(i + 1));
}

} // namespace

std::optional<RgbaImage> barsImage(const RgbaImage& image)
{
    if (!image.isConsistent() || image.width <= 0 || image.height <= 0)
        return std::nullopt;
    // A window drawn light on dark shows its highlight dark on light: turned over, it looks like
    // any other, with the highlight in reverse video.
    RgbaImage base = image;
    if (isMostlyDark(image))
        ReverseVideoBars::invertPixels(base.bytes.data(), base.bytes.size() / 4);
    const std::vector<ReverseVideoBars::Bar> bars = ReverseVideoBars::find(base, kMinHighlightRun, kLettersRows);
    if (bars.empty())
        return std::nullopt;
    RgbaImage out = base;
    std::fill(out.bytes.begin(), out.bytes.end(), std::uint8_t(255));
    for (const ReverseVideoBars::Bar& bar : bars) {
        for (int y = bar.top; y < bar.bottom; ++y) {
            const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(bar.x0)) * 4;
            const std::size_t length = std::size_t(bar.x1 - bar.x0) * 4;
            std::copy_n(base.bytes.begin() + std::ptrdiff_t(at), length, out.bytes.begin() + std::ptrdiff_t(at));
            ReverseVideoBars::invertPixels(&out.bytes[at], std::size_t(bar.x1 - bar.x0));
        }
    }
    return out;
}

bool isShown(std::u16string_view selection, const std::vector<OCRLine>& barLines)
{
    const std::vector<std::u16string> wanted = leadingWordsOf(selection);
    if (wanted.empty())
        return false;
    // A terminal's small font leaves gaps that split a word in the recognition ("fol lows"), so a
    // word also counts when it is two or three neighbours of one line put together.
    std::set<std::u16string> seen;
    for (const OCRLine& line : barLines) {
        const std::vector<std::u16string> words = wordsOf(line.text);
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::u16string joined;
            for (std::size_t j = i; j < std::min(words.size(), i + kJoinedPieces); ++j)
                seen.insert(joined += words[j]);
        }
    }
    std::size_t found = 0;
    for (const std::u16string& word : wanted) {
        const bool tolerant = word.size() >= kTolerantLength;
        if (seen.contains(word) || (tolerant && std::any_of(seen.begin(), seen.end(), [&](const std::u16string& s) {
                return withinOneEdit(word, s);
            })))
            ++found;
    }
    return double(found) >= kSeenShare * double(wanted.size());
}

} // namespace sayloft::ShownSelection
