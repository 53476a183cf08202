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

// When the reads do not line up (the full read renders a text the quick read gave otherwise, or
// holds one the quick read could not reach), the blocks after the place of the last kept text that
// has words: the full read's block whose words hold that text's words in order (words compared
// without case and punctuation), the one nearest the kept text's own position when several do. The
// rest of that block comes first when the kept text stands in it verbatim and ends before it does.
// Absent when no block holds those words. Pure.
std::optional<std::vector<ReadingBlock>> blocksAfterLastKept(
    const std::vector<std::u16string>& kept, std::vector<ReadingBlock> full);

} // namespace sayloft
