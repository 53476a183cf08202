/*
 * Loads the hand-written recognition page set and scores reading-order output against it.
 * loadPageSet pairs each `.page` description, drawn by composePage, with its `.blocks` list.
 * scorePage gives each laid-out paragraph to the expected block it shares most words with, then
 * counts blocks that came out whole, split, mislabelled or out of order. textSimilarity measures
 * text by edit distance.
 */
#include "PageSet.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace sayloft::test {
namespace {

QString readText(const QString& path)
{
    // A file that cannot be opened reads as an empty string, which parses to no blocks and
    // composes to an empty page.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::vector<ExpectedBlock> parseBlocks(const QString& text)
{
    std::vector<ExpectedBlock> blocks;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const std::optional<BlockRole> role = blockRoleFromString(line.left(colon).trimmed().toStdString());
        // Lines without a colon, or whose part before the first colon is no role
        // blockRoleFromString knows, are dropped; the text is everything after the first colon.
        if (colon < 0 || !role)
            continue;
        blocks.push_back({ *role, line.mid(colon + 1).trimmed().toStdU16String() });
    }
    return blocks;
}

// Words two lists share, each word counted as often as it occurs in both.
int sharedWords(const QStringList& a, const QStringList& b)
{
    // A multiset intersection: each word of b uses up one count from a, so {the, the, cat} and
    // {the, the, the} share 2.
    std::map<QString, int> counts;
    for (const QString& word : a)
        ++counts[word];
    int shared = 0;
    for (const QString& word : b) {
        auto it = counts.find(word);
        if (it != counts.end() && it->second > 0) {
            --it->second;
            ++shared;
        }
    }
    return shared;
}

} // namespace

QStringList wordsOf(const std::u16string& text)
{
    return QString::fromStdU16String(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

double textSimilarity(std::u16string_view a, std::u16string_view b)
{
    // Two empty texts are alike, and returning here avoids dividing by a zero length below; if
    // only one is empty the distance is the other's length, giving 0.
    if (a.empty() && b.empty())
        return 1.0;
    // Edit distance, one row at a time.
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({ replace, previous[j] + 1, current[j - 1] + 1 });
        }
        // After the swap previous holds row i, so at the end previous[b.size()] is the whole
        // distance; "cat" and "cut" differ by 1, giving 1 − 1/3 ≈ 0.67.
        std::swap(previous, current);
    }
    return 1.0 - double(previous[b.size()]) / double(std::max(a.size(), b.size()));
}

std::vector<PageFixture> loadPageSet()
{
    const QDir folder(QString::fromStdString(fixturePath("ocr-pages").string()));
    std::vector<PageFixture> pages;
    // Files come in name order; the name drops only the last suffix, and the blocks come from that
    // name plus `.blocks`.
    for (const QString& file : folder.entryList({ QStringLiteral("*.page") }, QDir::Files, QDir::Name)) {
        PageFixture fixture;
        fixture.name = QFileInfo(file).completeBaseName().toStdString();
        fixture.page = composePage(readText(folder.filePath(file)));
        fixture.expected = parseBlocks(readText(folder.filePath(QString::fromStdString(fixture.name) + ".blocks")));
        pages.push_back(std::move(fixture));
    }
    return pages;
}

PageScore scorePage(const std::vector<ExpectedBlock>& expected, const std::vector<ReadingOrderEngine::Block>& blocks)
{
    std::vector<QStringList> expectedWords;
    QStringList allExpected;
    for (const ExpectedBlock& block : expected) {
        expectedWords.push_back(wordsOf(block.text));
        allExpected << expectedWords.back();
    }

    struct Piece
    {
        const ReadingOrderEngine::Paragraph* paragraph;
        int owner; // index of the expected block, -1 for none
    };
    std::vector<Piece> pieces;
    QStringList allLaidOut;
    for (const ReadingOrderEngine::Block& block : blocks) {
        for (const ReadingOrderEngine::Paragraph& paragraph : block.paragraphs) {
            const QStringList words = wordsOf(paragraph.text);
            allLaidOut << words;
            int owner = -1;
            int best = 0;
            // Only strictly more shared words wins, so a tie goes to the earlier expected block
            // and a paragraph sharing no word keeps owner −1.
            for (std::size_t i = 0; i < expectedWords.size(); ++i) {
                const int shared = sharedWords(expectedWords[i], words);
                if (shared > best) {
                    best = shared;
                    owner = int(i);
                }
            }
            pieces.push_back({ &paragraph, owner });
        }
    }

    PageScore score;
    score.wordAccuracy = wordAccuracy(allExpected, allLaidOut);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        int count = 0;
        const ReadingOrderEngine::Paragraph* only = nullptr;
        for (const Piece& piece : pieces) {
            if (piece.owner == int(i)) {
                ++count;
                only = piece.paragraph;
            }
        }
        // only is read just when count is 1; a block split in two or matched by nothing is not
        // whole.
        const bool whole = count == 1 && only->role == expected[i].role;
        switch (expected[i].role) {
        case BlockRole::ListItem:
            ++score.listItems;
            score.listItemsKept += whole;
            break;
        case BlockRole::Table:
            ++score.tableRows;
            score.tableRowsKept += whole;
            break;
        case BlockRole::Body:
            ++score.bodyParagraphs;
            // One piece per expected paragraph is ideal; more means it was split.
            score.bodyPieces += count;
            break;
        default:
            break;
        }
    }
    int previous = -1;
    for (const Piece& piece : pieces) {
        if (piece.owner < 0)
            continue;
        if (piece.paragraph->role == BlockRole::Heading
            && expected[std::size_t(piece.owner)].role != BlockRole::Heading)
            score.bodyLinesAsHeading += int(piece.paragraph->lines.size());
        // An owned paragraph whose owner comes before the last owned one is a break; unowned ones
        // are skipped without resetting previous, so owners 0, 2, 1, 2 give one break.
        score.orderBreaks += piece.owner < previous;
        previous = piece.owner;
    }
    return score;
}

} // namespace sayloft::test
