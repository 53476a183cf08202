#pragma once

#include <QAbstractButton>

namespace sayloft {

// An on/off switch: a checkable button drawn as a rounded track with a round knob, the coral
// track when on, its text (if any) on the left and the track at the right edge. Disabled, it is
// dimmed and keeps showing its value. The whole widget answers clicks and the space key.
// Colours are resolved at paint time. Main thread.
class Switch : public QAbstractButton
{
public:
    explicit Switch(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace sayloft
