#include "coordinator/SurroundingParts.h"

#include "extraction/ScreenOCR.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sayloft {

SurroundingParts::SurroundingParts(const CapturedImage& image, std::optional<Edge> before, std::optional<Edge> after)
    : m_lines(InkLines::lines(image.image))
    , m_area(image.area)
    , m_xScale(image.area.width() > 0 ? image.image.width / image.area.width() : 1)
    , m_yScale(image.area.height() > 0 ? image.image.height / image.area.height() : 1)
    , m_height(image.image.height)
    , m_before(inImage(before))
    , m_after(inImage(after))
{
}

std::vector<PixelRect> SurroundingParts::next()
{
    std::vector<Taken> runs;
    for (const bool before : { true, false }) {
        if (std::optional<Taken> taken = take(before))
            runs.push_back(*taken);
    }
    const auto width = [](const Taken& t) { return t.right - t.left; };
    std::sort(runs.begin(), runs.end(), [&](const Taken& a, const Taken& b) { return width(a) > width(b); });
    if (!runs.empty() && (runs.size() == 1 || width(runs[0]) > 2 * width(runs[1]))) {
        if (const std::optional<std::pair<Taken, Taken>> halves = split(runs[0])) {
            runs[0] = halves->first;
            runs.insert(runs.begin() + 1, halves->second);
        }
    }
    std::vector<PixelRect> out;
    for (const Taken& run : runs)
        out.push_back(withMargin(run));
    return out;
}

std::optional<SurroundingParts::Edge> SurroundingParts::before() const
{
    return onScreen(m_before);
}

std::optional<SurroundingParts::Edge> SurroundingParts::after() const
{
    return onScreen(m_after);
}

std::optional<SurroundingParts::Side> SurroundingParts::inImage(const std::optional<Edge>& edge) const
{
    if (!edge)
        return std::nullopt;
    const double row = (edge->y - m_area.minY()) * m_yScale;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].top <= row && row < m_lines[i].bottom) {
            const double column = std::round((edge->x - m_area.minX()) * m_xScale);
            return Side { i, int(std::clamp(column, double(m_lines[i].left), double(m_lines[i].right))) };
        }
    }
    return std::nullopt;
}

std::optional<SurroundingParts::Edge> SurroundingParts::onScreen(const std::optional<Side>& side) const
{
    if (!side)
        return std::nullopt;
    const InkLines::Line& line = m_lines[side->line];
    return Edge { m_area.minX() + side->column / m_xScale, m_area.minY() + (line.top + line.bottom) / 2.0 / m_yScale };
}

std::optional<SurroundingParts::Taken> SurroundingParts::take(bool before)
{
    std::optional<Side>& side = before ? m_before : m_after;
    if (!side)
        return std::nullopt;
    for (;;) {
        const InkLines::Line& line = m_lines[side->line];
        const int from = before ? line.left : side->column;
        const int to = before ? side->column : line.right;
        if (from < to) {
            side->column = before ? from : to;
            return Taken { side->line, from, to };
        }
        // Nothing is left on this side of the image: its edge stays where the words end.
        if (before ? side->line == 0 : side->line + 1 == m_lines.size())
            return std::nullopt;
        side->line = before ? side->line - 1 : side->line + 1;
        side->column = before ? m_lines[side->line].right : m_lines[side->line].left;
    }
}

std::optional<std::pair<SurroundingParts::Taken, SurroundingParts::Taken>> SurroundingParts::split(
    const Taken& taken) const
{
    const int middle = (taken.left + taken.right) / 2;
    std::optional<int> cut;
    for (const int space : m_lines[taken.line].spaces) {
        if (space > taken.left && space < taken.right && (!cut || std::abs(space - middle) < std::abs(*cut - middle)))
            cut = space;
    }
    if (!cut)
        return std::nullopt;
    return std::pair { Taken { taken.line, taken.left, *cut }, Taken { taken.line, *cut, taken.right } };
}

PixelRect SurroundingParts::withMargin(const Taken& taken) const
{
    // Recognition likes a margin of blank rows, but a row of the next line would add its words.
    const InkLines::Line& line = m_lines[taken.line];
    const int margin = (line.bottom - line.top + 1) / 2;
    const int above = taken.line > 0 ? m_lines[taken.line - 1].bottom : 0;
    const int below = taken.line + 1 < m_lines.size() ? m_lines[taken.line + 1].top : m_height;
    return PixelRect { taken.left, std::max(above, line.top - margin), taken.right,
        std::min(below, line.bottom + margin) };
}

} // namespace sayloft
