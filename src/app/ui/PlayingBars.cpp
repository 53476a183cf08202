/*
 * Draws the waveform glyph dimmed, with one bar at full strength, and moves the lit bar every 180
 * ms while the widget is shown and motion is allowed. Show events and the desktop settings'
 * changed signal both go through followMotionSetting(), which starts or stops the timer. Each
 * timeout advances the lit bar through step(). paintEvent() reads the timer's state to choose
 * between drawing the glyph still or animated.
 */
#include "ui/PlayingBars.h"

#include "desktop/DesktopSettings.h"
#include "ui/Symbols.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace sayloft {
namespace {

// The bars of symbols/waveform.svg as columns of its 24-unit box: left edge and width.
struct Column
{
    double left;
    double width;
};
// Bar columns in the glyph's 24-unit box, scaled to the drawn size in paintEvent(). For example,
// at 16 px the middle bar spans from 7 to 9 px.
constexpr std::array<Column, 5> kBars { { { 1.5, 3.0 }, { 6.0, 3.0 }, { 10.5, 3.0 }, { 15.0, 3.0 }, { 19.5, 3.0 } } };

constexpr int kStepMs = 180;
constexpr qreal kDimmedOpacity = 0.3;

} // namespace

PlayingBars::PlayingBars(ThemeColor color, const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_desktop(desktop)
{
    setAccessibleName(QStringLiteral("Playing"));
    m_timer.setInterval(kStepMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    QObject::connect(&desktop, &DesktopSettings::changed, this, [this] { followMotionSetting(); });
}

QSize PlayingBars::sizeHint() const
{
    const int edge = std::max(1, QFontInfo(font()).pixelSize());
    return { edge, edge };
}

void PlayingBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followMotionSetting();
}

void PlayingBars::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void PlayingBars::followMotionSetting()
{
    const bool animate = isVisible() && !m_desktop.reduceMotion();
    if (animate && !m_timer.isActive()) {
        // The lit bar is reset to the leftmost only when the timer was stopped, so a settings
        // change while animating does not jump the bar back.
        m_litBar = 0;
        m_timer.start();
    } else if (!animate) {
        m_timer.stop();
    }
    update();
}

void PlayingBars::step()
{
    // Wraps after the fifth bar, so index 4 becomes 0.
    m_litBar = (m_litBar + 1) % static_cast<int>(kBars.size());
    update();
}

void PlayingBars::paintEvent(QPaintEvent*)
{
    // The glyph never grows past the font-based hint, and it shrinks to fit a smaller widget.
    const int edge = std::min({ sizeHint().width(), width(), height() });
    if (edge <= 0)
        return;
    const QPixmap glyph
        = Symbols::pixmap("waveform", edge, Theme::color(m_color, this), std::nullopt, devicePixelRatioF());
    const QRect box((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    QPainter painter(this);
    if (!isAnimating()) {
        painter.drawPixmap(box, glyph);
        return;
    }
    // The whole glyph is drawn at 0.3 opacity, then drawn again at full opacity clipped to the lit
    // bar's column, so only that bar shows in full colour.
    painter.setOpacity(kDimmedOpacity);
    painter.drawPixmap(box, glyph);
    const Column& lit = kBars[static_cast<std::size_t>(m_litBar)];
    const double scale = edge / 24.0;
    const QRectF column(box.left() + lit.left * scale, box.top(), lit.width * scale, edge);
    painter.setOpacity(1.0);
    painter.setClipRect(column);
    painter.drawPixmap(box, glyph);
}

} // namespace sayloft
