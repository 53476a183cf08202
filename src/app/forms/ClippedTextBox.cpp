/*
 * Draws a text on a rounded card, wrapped to the widget's width and cut to a line count.
 * visibleLines() is the single source of the lines, used both to size the widget through
 * heightForWidth() and to paint it, so the two always agree.
 */
#include "forms/ClippedTextBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace sayloft {

namespace {

constexpr int kPreferredWidth = 392;

} // namespace

ClippedTextBox::ClippedTextBox(const QString& text, const QFont& font, Look look, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look)
{
    setFont(font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QStringList ClippedTextBox::visibleLines(int width) const
{
    // Padding on both sides comes off the width, never below one pixel: at width 392 with padding
    // 10, lines wrap at 372.
    const int textWidth = std::max(1, width - 2 * m_look.padding);
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int lastStart = 0;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        if (lines.size() == m_look.maxLines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut && !lines.isEmpty()) {
        // The last line takes the rest of the text and ends in an ellipsis where it is full.
        const QString rest = m_text.mid(lastStart).simplified() + QStringLiteral("\u2026");
        lines.back() = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, textWidth);
    }
    return lines;
}

int ClippedTextBox::heightForWidth(int width) const
{
    // At least one line of height even for an empty text: 4 lines at a 17-pixel spacing with
    // padding 10 give 88.
    const auto count = std::max<qsizetype>(1, visibleLines(width).size());
    return static_cast<int>(count) * QFontMetrics(font()).lineSpacing() + 2 * m_look.padding;
}

QSize ClippedTextBox::sizeHint() const
{
    return { kPreferredWidth, heightForWidth(kPreferredWidth) };
}

void ClippedTextBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(ThemeColor::Rule, this), 1));
    painter.setBrush(Theme::color(ThemeColor::Surface, this));
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn crisp and
    // fully inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius, m_look.radius);

    painter.setPen(Theme::color(m_look.textColor, this));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = m_look.padding + metrics.ascent();
    for (const QString& line : visibleLines(width())) {
        painter.drawText(m_look.padding, y, line);
        y += metrics.lineSpacing();
    }
}

} // namespace sayloft
