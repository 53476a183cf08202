#pragma once

#include <QAbstractButton>

namespace sayloft {

// An on/off switch: a checkable button drawn as a rounded track with a round knob, the coral
// track when on, its text (if any) on the left and the track at the right edge. Disabled, it is
// dimmed and keeps showing its value. The whole widget answers clicks and the space key.
// The text is shown and announced as it is: an "&" in it (a voice's name may hold one) is a
// character, not a keyboard mnemonic. Colours are resolved at paint time. Main thread.
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(const QString& text = {}, QWidget* parent = nullptr);

    // Hides QAbstractButton::setText, which would turn an "&" into a shortcut and drop it from
    // the accessible name. The accessible name follows the text unless a caller set another.
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace sayloft
