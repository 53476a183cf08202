#pragma once

#include "ReadingOrderLayout.h"
#include "ReadingRecords.h"
#include "ocr/RenderedPage.h"

#include <string>
#include <vector>

namespace sayloft::test {

// One block a reader expects on a page, written by hand: its role and its text as read aloud.
struct ExpectedBlock
{
    BlockRole role = BlockRole::Body;
    std::u16string text;
};

// A rendered page of the recognition page set and the blocks expected on it, in reading order.
struct PageFixture
{
    std::string name;
    RenderedPage page;
    std::vector<ExpectedBlock> expected;
};

// Every page under tests/fixtures/ocr-pages (`<name>.page` drawn with composePage, `<name>.blocks`
// one "role: text" line per block), in the order of their names.
std::vector<PageFixture> loadPageSet();

// How the paragraphs that the reading-order engine laid out compare with the expected blocks. Each
// laid-out paragraph is put down to the expected block with which it shares the most words.
struct PageScore
{
    int bodyParagraphs = 0; // expected body paragraphs
    int bodyPieces = 0; // laid-out paragraphs put down to them
    int bodyLinesAsHeading = 0; // lines of laid-out headings that belong to body text
    int listItems = 0;
    int listItemsKept = 0; // came out whole, as one list item each
    int tableRows = 0;
    int tableRowsKept = 0; // came out whole, as one table row each
    int orderBreaks = 0; // laid-out paragraphs that come back to an earlier expected block
    double wordAccuracy = 0; // words in reading order (longest common subsequence) over expected words
};

PageScore scorePage(const std::vector<ExpectedBlock>& expected, const std::vector<ReadingOrderEngine::Block>& blocks);

// The words of a text: the pieces between white space.
QStringList wordsOf(const std::u16string& text);

// How alike two texts are, 0 to 1: one less the share of UTF-16 units that must be inserted,
// deleted or replaced to turn the one into the other (of the longer one's length).
double textSimilarity(std::u16string_view a, std::u16string_view b);

} // namespace sayloft::test
