#pragma once

#include <QScrollBar>

namespace sayloft {

// A scroll bar drawn in the window's colours, resolved at paint time: a thumb in the secondary
// text colour on the paper, which stands out in both appearances (the platform's thumb is the
// button colour, white on the light paper). Hit-testing and dragging stay the style's. Main thread.
class ThemedScrollBar final : public QScrollBar
{
    Q_OBJECT

public:
    explicit ThemedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Where the thumb lies, in the scroll bar's coordinates.
    QRect thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sayloft
