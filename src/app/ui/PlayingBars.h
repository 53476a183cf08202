#pragma once

#include "ui/Theme.h"

#include <QTimer>
#include <QWidget>

namespace sayloft {

class DesktopSettings;

// The animated mark of a sample being played: the "waveform" glyph in `color` whose bars light up
// one after another while the others stay dimmed. With the desktop's reduce-motion setting on it is
// the same glyph, still and whole, and it follows that setting when it changes. The glyph takes the
// widget font's pixel size (callers size it with a font) and is centred in whatever box it gets.
// Announced as "Playing". The timer runs only while the widget is shown. Main thread; `desktop`
// must outlive the widget.
class PlayingBars : public QWidget
{
    Q_OBJECT

public:
    PlayingBars(ThemeColor color, const DesktopSettings& desktop, QWidget* parent = nullptr);

    // Whether the bars are stepping now (shown and motion allowed).
    bool isAnimating() const { return m_timer.isActive(); }
    // The bar drawn in full colour, 0 for the leftmost; -1 while the glyph is still.
    int litBar() const { return isAnimating() ? m_litBar : -1; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followMotionSetting();
    void step();

    ThemeColor m_color;
    const DesktopSettings& m_desktop;
    QTimer m_timer;
    int m_litBar = 0;
};

} // namespace sayloft
