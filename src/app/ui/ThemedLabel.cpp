/*
 * Keeps text and glyphs in a theme colour of whatever appearance the widget is drawn in. Each
 * widget here resolves its ThemeColor through Theme::color only when it needs it and never stores
 * a concrete colour. Labels and the two follower objects re-resolve on a palette change, a parent
 * change or a show, the events by which a new appearance reaches them. The glyph and the spinner
 * resolve while painting. Each follower is a QObject child of the widget it watches, so it lives
 * exactly as long as that widget.
 */
#include "ui/ThemedLabel.h"

#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace sayloft {

ThemedLabel::ThemedLabel(const QString& text, TextStyle style, ThemeColor color, QWidget* parent)
    : ThemedLabel(text, TextStyles::font(style), color, parent)
{
}

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
    // Plain text, so names from outside are never parsed as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // The colour is resolved against the parent given here; moving the label under another
    // container later sends a ParentChange, which recolours it.
    recolor();
}

void ThemedLabel::setColor(ThemeColor color)
{
    m_color = color;
    recolor();
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // PaletteChange arrives when an ancestor gets a new appearance; ParentChange when the label
    // lands under another container, which may be forced dark.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        recolor();
    }
}

void ThemedLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // Showing re-resolves too, since an ancestor may have received its appearance after the label
    // was last coloured.
    recolor();
}

void ThemedLabel::recolor()
{
    const QColor color = Theme::color(m_color, this);
    // The early return ends a loop: setPalette below sends a PaletteChange, which calls recolor
    // again and finds the colour already in place.
    if (palette().color(QPalette::WindowText) == color) {
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

namespace {

constexpr int kSpinnerSteps = 12;
constexpr int kSpinnerStepMilliseconds = 80;

} // namespace

BusySpinner::BusySpinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer->setInterval(kSpinnerStepMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms a tick: one full turn takes 960 ms.
        m_step = (m_step + 1) % kSpinnerSteps;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the side but at least 1.5 pixels: a 16-pixel spinner gets 2, a
    // 10-pixel one 1.5 rather than 1.25.
    QPen pen(Theme::color(ThemeColor::TextSecondary, this), std::max(1.5, width() / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Insetting by the pen width keeps the stroke and its round caps inside the widget.
    const qreal inset = pen.widthF();
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A three-quarter arc, turned a step at a time (angles in sixteenths of a degree).
    const int start = -m_step * (360 / kSpinnerSteps) * 16;
    // At step 3 the start is -3 × 30 × 16 = -1440, that is -90 degrees; negative angles run
    // clockwise in Qt, so the arc turns clockwise.
    painter.drawArc(box, start, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the spinner is shown, so a hidden one causes no repaints.
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

namespace {

// Re-applies the palette roles of its widget whenever the palette or the parent of the widget
// changes or it is shown; owned by the widget.
class ThemeColorFollower final : public QObject
{
public:
    ThemeColorFollower(QWidget* widget, ThemeColor color, std::vector<QPalette::ColorRole> roles)
        : QObject(widget)
        , m_widget(widget)
        , m_color(color)
        , m_roles(std::move(roles))
    {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the widget handle every event as usual; the filter only reacts to
        // it.
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
                || event->type() == QEvent::Show)) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        const QColor wanted = Theme::color(m_color, m_widget);
        QPalette palette = m_widget->palette();
        // A role counts as current only when its colour matches and the brush is set on this
        // palette, not merely inherited.
        const bool current = std::ranges::all_of(m_roles, [&](QPalette::ColorRole role) {
            return palette.color(role) == wanted && palette.isBrushSet(QPalette::Active, role);
        });
        if (current) {
            return; // also ends the palette change that setPalette() below sends
        }
        for (const QPalette::ColorRole role : m_roles) {
            palette.setColor(role, wanted);
        }
        m_widget->setPalette(palette);
    }

    QWidget* m_widget; // the parent
    ThemeColor m_color;
    std::vector<QPalette::ColorRole> m_roles;
};

// Re-draws its button's glyph when the button's palette changes (an appearance change).
class ThemeIconFollower final : public QObject
{
public:
    ThemeIconFollower(QAbstractButton* button, std::string symbol, ThemeColor color)
        : QObject(button)
        , m_button(button)
        , m_symbol(std::move(symbol))
        , m_color(color)
    {
        button->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::PaletteChange) {
            apply();
        }
        return false;
    }

private:
    // The glyph's colour is resolved against the button's ancestors at the moment of each palette
    // change.
    void apply() { m_button->setIcon(Symbols::icon(m_symbol, Theme::color(m_color, m_button))); }

    QAbstractButton* m_button; // the parent
    std::string m_symbol;
    ThemeColor m_color;
};

} // namespace

void followThemeColor(QWidget* widget, ThemeColor color, std::vector<QPalette::ColorRole> roles)
{
    // The follower is parented to the widget and is deleted with it.
    new ThemeColorFollower(widget, color, std::move(roles));
}

void followThemeIcon(QAbstractButton* button, std::string symbol, ThemeColor color)
{
    new ThemeIconFollower(button, std::move(symbol), color);
}

QToolButton* makeGlyphButton(std::string symbol, int iconSize, int buttonSize, ThemeColor color, const QString& tip,
    const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(buttonSize, buttonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(name);
    // The icon is drawn now and again on each palette change of the button.
    followThemeIcon(button, std::move(symbol), color);
    return button;
}

ThemedGlyph::ThemedGlyph(std::string name, int size, ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_color(color)
{
    setFixedSize(size, size);
}

void ThemedGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rendering at the device pixel ratio keeps the glyph sharp on a scaled screen; resolving the
    // colour at each paint means an appearance change needs only a repaint.
    painter.drawPixmap(rect(), Symbols::pixmap(m_name, width(), Theme::color(m_color, this), {}, devicePixelRatioF()));
}

} // namespace sayloft
