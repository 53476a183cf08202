/*
 * Turns a plain string into at most a set number of wrapped lines and paints them one line-spacing
 * apart in a theme colour. `lines` does the wrapping with a QTextLayout and keeps the result for
 * the last width asked for, so `heightForWidth` and `paintEvent` can ask repeatedly at one width
 * and get the same lines. The height the layout gets is the number of those lines times the font's
 * line spacing. The colour is kept as a theme colour and resolved to a real colour only when
 * painting.
 */
#include "dashboard/ClampedText.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace sayloft {

// A `maxLines` of zero or below is raised to 1, so the widget always shows at least one line.
ClampedText::ClampedText(const QString& text, TextStyle style, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(std::max(1, maxLines))
    , m_color(ThemeColor::TextPrimary)
{
    setFont(TextStyles::font(style));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The accessible name carries the whole text, even when the painted text is cut.
    setAccessibleName(text);
}

void ClampedText::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

QStringList ClampedText::lines(int width) const
{
    // A hit returns the stored lines without laying out again.
    if (width == m_cachedWidth) {
        return m_cachedLines;
    }
    QStringList result;
    // Empty results for a zero width or empty text return before the cache is written.
    if (width <= 0 || m_text.isEmpty()) {
        return result;
    }
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < m_maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const bool last = n == m_maxLines - 1;
        // On the last allowed line, the text is cut only if it goes on past this line. For
        // example, with two lines allowed and text that wraps to three, the second line becomes
        // everything from its start, elided to the width.
        if (last && line.textStart() + line.textLength() < m_text.size()) {
            // The rest of the text on one line, cut to the width.
            result << metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            // Trimmed so that the spaces at a word-boundary wrap do not shift or pad the line.
            result << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    m_cachedWidth = width;
    m_cachedLines = result;
    return result;
}

int ClampedText::heightForWidth(int width) const
{
    // At least one line tall even when there is no text. For example, 3 lines at a line spacing of
    // 18 give 54.
    const int count = std::max<int>(1, static_cast<int>(lines(width).size()));
    return count * QFontMetrics(font()).lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The whole text on a single line, capped at 480 wide; the real height comes from
    // `heightForWidth`.
    return { std::min(metrics.horizontalAdvance(m_text), 480), metrics.lineSpacing() };
}

QSize ClampedText::minimumSizeHint() const
{
    return { 40, QFontMetrics(font()).lineSpacing() };
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(m_color, this));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace sayloft
