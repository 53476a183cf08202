#include "coordinator/ProgressiveAppend.h"

#include <iterator>

namespace sayloft {

std::optional<std::vector<ReadingBlock>> blocksAfterQuickRead(
    const std::vector<std::u16string>& kept, std::vector<ReadingBlock> full)
{
    if (kept.empty() || full.size() <= kept.size())
        return std::vector<ReadingBlock>();
    const std::u16string_view first = kept.front();
    const std::u16string_view fullFirst = full.front().text;
    if (!(first == fullFirst || first.ends_with(fullFirst) || fullFirst.ends_with(first)))
        return std::nullopt;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (full[i].text != kept[i])
            return std::nullopt;
    }
    return std::vector<ReadingBlock>(
        std::make_move_iterator(full.begin() + std::ptrdiff_t(kept.size())), std::make_move_iterator(full.end()));
}

} // namespace sayloft
