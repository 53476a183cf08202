/*
 * Small themed building blocks for the settings and onboarding forms: a glyph icon button, a flat
 * coral link button, a warning line hidden until it has a message, a label that elides its full
 * text to its width, and factories for a busy bar, a caption label and an escaped tooltip. Each
 * themed widget recomputes its colours in changeEvent when the palette changes, so a switch
 * between light and dark appearance repaints it without the owner's help.
 */
#include "forms/CardWidgets.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>

namespace sayloft {

namespace {

constexpr int kWarningGlyph = 13;

} // namespace

GlyphButton::GlyphButton(std::string glyph, ThemeColor color, int size, QWidget* parent)
    : QToolButton(parent)
    , m_glyph(std::move(glyph))
    , m_color(color)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(size, size));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    updateIcon();
}

void GlyphButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // A palette change means a new appearance and an enabled change means a different colour
    // choice in updateIcon; other events leave the icon as it is.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        updateIcon();
    }
}

void GlyphButton::updateIcon()
{
    // A disabled button uses TextSecondary whatever colour it was given, so it reads as inactive.
    const ThemeColor color = isEnabled() ? m_color : ThemeColor::TextSecondary;
    setIcon(Symbols::icon(m_glyph, Theme::color(color, this)));
}

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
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
    // Setting a style sheet re-polishes the widget, so an unchanged sheet is not set again.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

WarningLine::WarningLine(QWidget* parent)
    : QWidget(parent)
    , m_glyph(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_glyph, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(TextStyles::font(TextStyle::Callout));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updateColours();
    // Hidden until setMessage gets a non-empty text; an empty message hides it again.
    setVisible(false);
}

void WarningLine::setMessage(const QString& message)
{
    m_text->setText(message);
    setAccessibleName(message);
    setVisible(!message.isEmpty());
}

void WarningLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateColours();
    }
}

void WarningLine::updateColours()
{
    const QColor coral = Theme::color(ThemeColor::CoralText, this);
    // The colour is baked into the pixmap, so it is rendered again on each palette change, at the
    // widget's device pixel ratio so it stays sharp on high-density screens.
    m_glyph->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", kWarningGlyph, coral, {}, devicePixelRatioF()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, coral);
    m_text->setPalette(palette);
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets layouts shrink the label below its text's width; elide()
    // then fits the text to whatever width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // An unchanged text returns early unless it is empty, in which case the label is still set and
    // elided again.
    if (text == m_full && !text.isEmpty()) {
        return;
    }
    m_full = text;
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Width 0 so the label never forces its column wider; the height stays QLabel's own.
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
    // Eliding always starts from m_full, so shrinking and then widening brings the text back
    // instead of eliding an already cut string.
    setText(width > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, width) : m_full);
}

QProgressBar* busyIndicator(const QString& name, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; the accessible name gives
    // screen readers something to announce, since the bar shows no text.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 6);
    bar->setAccessibleName(name);
    return bar;
}

QLabel* captionLabel(const QString& text, bool wrap, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    label->setFont(TextStyles::font(TextStyle::Caption));
    // The PlaceholderText role takes the muted colour from the current palette, so it follows
    // appearance changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Example: "a<b & c" becomes "<qt>a&lt;b &amp; c</qt>", which the tooltip shows as the original
// characters instead of reading "<b" as a tag.
QString plainTooltip(const QString& text)
{
    // Marked as rich text so that the escaped entities are read back as the characters they stand for.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace sayloft
