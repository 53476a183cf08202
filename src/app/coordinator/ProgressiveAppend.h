#pragma once

#include "ReadingRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// The blocks that a full accessibility read adds after the texts a quick read already gave
// (`kept`, at least one): those from index kept.size() on, when the two reads line up. They line
// up when the full read's first block and the first kept text are equal or one ends with the other
// (either read may have started inside that paragraph) and the full read's following blocks are
// the other kept texts. The last kept text may end inside its paragraph (the quick read stopped
// there): when the full read's block holds it, the rest of that block comes first. Empty when the
// full read has nothing more than was kept; absent when the reads do not line up. Pure.
std::optional<std::vector<ReadingBlock>> blocksAfterQuickRead(
    const std::vector<std::u16string>& kept, std::vector<ReadingBlock> full);

} // namespace sayloft
