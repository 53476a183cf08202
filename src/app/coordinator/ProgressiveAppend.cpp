/*
 * Works out which blocks of a full accessibility read carry a reading on past the texts a quick
 * read already gave. blocksAfterQuickRead lines the two reads up index by index;
 * blocksAfterLastKept is the looser search that places the last kept text with words by word order
 * alone. Both put the unread rest of a cut paragraph first, then the blocks after it.
 */
#include "coordinator/ProgressiveAppend.h"

#include "TextAlignment.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace sayloft {

namespace {

// What follows `kept` inside `fullText` when the quick read stopped inside that paragraph (its
// next texts were left to the full read), without the spaces between them; absent otherwise.
std::optional<std::u16string> restOfCutParagraph(std::u16string_view kept, std::u16string_view fullText)
{
    // An empty kept text would be found at 0 and hand back the whole paragraph, so it counts as
    // not cut.
    const auto at = fullText.find(kept);
    if (kept.empty() || at == std::u16string_view::npos)
        return std::nullopt;
    // Example: kept "The cat" in "The cat sat." gives "sat.".
    std::u16string_view rest = fullText.substr(at + kept.size());
    while (!rest.empty() && (rest.front() == u' ' || rest.front() == u'\n' || rest.front() == u'\t'))
        rest.remove_prefix(1);
    if (rest.empty())
        return std::nullopt;
    return std::u16string(rest);
}

std::vector<std::u16string> wordsOf(std::u16string_view text)
{
    std::vector<std::u16string> words;
    for (TextAlignment::Token& token : TextAlignment::tokenize(text))
        words.push_back(std::move(token.word));
    return words;
}

// Whether `inner` stands in `outer` in order, other words between them allowed: a table row read
// without its column names is still the row that names them.
bool holdsInOrder(const std::vector<std::u16string>& outer, const std::vector<std::u16string>& inner)
{
    auto at = outer.begin();
    for (const std::u16string& word : inner) {
        at = std::find(at, outer.end(), word);
        if (at == outer.end())
            return false;
        ++at;
    }
    return true;
}

} // namespace

std::optional<std::vector<ReadingBlock>> blocksAfterQuickRead(
    const std::vector<std::u16string>& kept, std::vector<ReadingBlock> full)
{
    if (kept.empty() || full.empty())
        return std::vector<ReadingBlock>();
    const std::size_t last = kept.size() - 1;
    // The last kept text may end inside its paragraph: the full read gives its rest first.
    std::optional<std::u16string> rest;
    // Equal texts mean the quick read ended on a whole paragraph; only a differing one is searched
    // for a rest.
    if (last < full.size() && full[last].text != kept[last])
        rest = restOfCutParagraph(kept[last], full[last].text);
    // Example: two kept texts and two full blocks, no rest: nothing new, so empty rather than
    // absent.
    if (full.size() <= kept.size() && !rest)
        return std::vector<ReadingBlock>();
    const std::u16string_view first = kept.front();
    const std::u16string_view fullFirst = full.front().text;
    const bool firstLinesUp = first == fullFirst || first.ends_with(fullFirst) || fullFirst.ends_with(first);
    // With a single kept text that was cut, finding its rest already proves the line-up.
    if (!firstLinesUp && !(last == 0 && rest))
        return std::nullopt;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (i >= full.size() || (full[i].text != kept[i] && !(i == last && rest)))
            return std::nullopt;
    }
    std::vector<ReadingBlock> out;
    if (rest) {
        ReadingBlock block = full[last];
        block.text = std::move(*rest);
        out.push_back(std::move(block));
    }
    // The min keeps the start in range when the full read has no more blocks than kept but a rest
    // was found.
    out.insert(out.end(), std::make_move_iterator(full.begin() + std::ptrdiff_t(std::min(kept.size(), full.size()))),
        std::make_move_iterator(full.end()));
    return out;
}

std::optional<std::vector<ReadingBlock>> blocksAfterLastKept(
    const std::vector<std::u16string>& kept, std::vector<ReadingBlock> full)
{
    auto last = kept.rbegin();
    std::vector<std::u16string> words;
    // Kept texts without words at the end are skipped; the loop leaves last one past the chosen
    // text.
    for (; last != kept.rend() && words.empty(); ++last)
        words = wordsOf(*last);
    if (words.empty())
        return std::nullopt;
    const std::u16string& lastText = *std::prev(last);
    // Example: three kept texts with words in the last gives position 2, its index from the front.
    const auto position = static_cast<std::ptrdiff_t>(std::distance(last, kept.rend()));
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (!holdsInOrder(wordsOf(full[i].text), words))
            continue;
        // Strict less keeps the earliest of blocks equally near.
        if (!found
            || std::abs(static_cast<std::ptrdiff_t>(i) - position)
                < std::abs(static_cast<std::ptrdiff_t>(*found) - position))
            found = i;
    }
    if (!found)
        return std::nullopt;
    std::vector<ReadingBlock> out;
    if (std::optional<std::u16string> rest = restOfCutParagraph(lastText, full[*found].text)) {
        ReadingBlock block = full[*found];
        block.text = std::move(*rest);
        out.push_back(std::move(block));
    }
    out.insert(out.end(), std::make_move_iterator(full.begin() + static_cast<std::ptrdiff_t>(*found) + 1),
        std::make_move_iterator(full.end()));
    return out;
}

} // namespace sayloft
