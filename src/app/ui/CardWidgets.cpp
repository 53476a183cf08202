/*
 * Builds small themed widgets for card rows: a link-styled button, a warning line that stays
 * hidden until it has a message, a label that elides to its width, a caption factory, and helpers
 * that escape text for tooltips and menus. LinkButton applies its style sheet again on every
 * palette change. ElidedLabel works out its shown text again on each resize and each text change,
 * while keeping the full text apart.
 */
#include "ui/CardWidgets.h"

#include "ui/TextStyle.h"
#include "ui/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>

namespace sayloft {

namespace {

constexpr int kWarningGlyph = 13;

} // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The Maximum policy keeps the button no wider than its text, so the clickable area does not
    // stretch across the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateColour();
}

void LinkButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateColour();
    }
}

void LinkButton::updateColour()
{
    // A style sheet, not the palette: the style paints flat buttons in the plain text colour.
    const QString sheet = QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; color: %1; }")
                              .arg(Theme::color(ThemeColor::CoralText, this).name());
    // The sheet is set only when its colour differs, so repeated palette events leave an unchanged
    // button alone.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

WarningLine::WarningLine(QWidget* parent)
    : QWidget(parent)
    , m_text(new ThemedLabel(QString(), TextStyle::Callout, ThemeColor::CoralText, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        new ThemedGlyph("exclamationmark.triangle.fill", kWarningGlyph, ThemeColor::CoralText, this), 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setVisible(false);
}

void WarningLine::setMessage(const QString& message)
{
    m_text->setText(message);
    // The accessible name tracks the message, and an empty message hides the whole line.
    setAccessibleName(message);
    setVisible(!message.isEmpty());
}

QString WarningLine::message() const
{
    return m_text->text();
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets layouts shrink the label below its text width; elide()
    // then fits the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // The same non-empty text returns early; an empty text always goes on and runs elide() again.
    if (text == m_full && !text.isEmpty()) {
        return;
    }
    m_full = text;
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of zero lets a row squeeze the label to nothing while it keeps its line
    // height.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Before the first layout the width is not known yet: show the whole text.
    const int width = contentsRect().width();
    // Only the shown text is cut; m_full keeps the whole string for fullText() and for later
    // widths.
    setText(width > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, width) : m_full);
}

QLabel* captionLabel(const QString& text, bool wrap, QWidget* parent)
{
    auto* label = new ThemedLabel(text, TextStyle::Caption, ThemeColor::TextSecondary, parent);
    label->setWordWrap(wrap);
    return label;
}

QString plainTooltip(const QString& text)
{
    // Marked as rich text so that the escaped entities are read back as the characters they stand for.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString plainMenuText(const QString& text)
{
    // Example: "R&D" becomes "R&&D", which a menu shows as "R&D" with no shortcut.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace sayloft
