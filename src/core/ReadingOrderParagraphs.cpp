#include "ReadingOrderParagraphs.h"

#include "RegexHelper.h"
#include "TextSegmenter.h"
#include "UTF16Text.h"

namespace sayloft::ReadingOrderEngine {

namespace {

const Regex& listMarker()
{
    static const Regex marker(u"^\\s*([•▪◦●‣∙\\-–*]|\\d{1,3}[.)]|[a-zA-Z][.)])\\s+");
    return marker;
}

Paragraph makeParagraph(std::vector<Line> lines)
{
    Paragraph paragraph;
    paragraph.text = lines.front().text;
    paragraph.lineOffsets.push_back(0);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        paragraph.text = TextSegmenter::joinWrappedLines(paragraph.text, lines[i].text);
        paragraph.lineOffsets.push_back(UTF16Text::length(paragraph.text) - UTF16Text::length(lines[i].text));
    }
    paragraph.rect = unitedRect(lines);
    const std::u16string& last = lines.back().text;
    if (matchesListMarker(lines.front().text)) {
        paragraph.role = BlockRole::ListItem;
    } else if (lines.size() <= 2 && !last.empty() && !TextSegmenter::endsWithTerminalPunctuation(last)
        && perceivedLength(lines.front().text) < 80) {
        paragraph.role = BlockRole::Heading;
    } else {
        paragraph.role = BlockRole::Body;
    }
    paragraph.lines = std::move(lines);
    return paragraph;
}

} // namespace

bool matchesListMarker(std::u16string_view text)
{
    return listMarker().contains(text);
}

std::vector<Paragraph> paragraphs(const Block& block)
{
    const double lh = block.lineHeight();
    std::vector<Paragraph> result;
    std::vector<Line> gathered;
    for (const Line& line : block.lines) {
        if (!gathered.empty()) {
            const Line& previous = gathered.back();
            const bool startsNew = matchesListMarker(line.text) || line.rect.minY() - previous.rect.maxY() > 0.6 * lh
                || (TextSegmenter::endsWithTerminalPunctuation(previous.text)
                    && (line.rect.minX() > previous.rect.minX() + lh
                        || previous.rect.width() < 0.7 * block.rect.width()));
            if (startsNew) {
                result.push_back(makeParagraph(std::move(gathered)));
                gathered.clear();
            }
        }
        gathered.push_back(line);
    }
    if (!gathered.empty()) {
        result.push_back(makeParagraph(std::move(gathered)));
    }
    return result;
}

} // namespace sayloft::ReadingOrderEngine
