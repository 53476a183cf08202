#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractButton;

namespace sayloft {

// A row of exclusive segments, one per label, equally wide, on a rounded track; the chosen one is
// raised on a card. Unlike a tab bar it may have no segment chosen (index -1), for a value that
// matches none of them. A click or the space key on a segment chooses it and emits activated();
// setCurrentIndex() changes the choice without emitting. Each segment is a button of its own, so
// it is focusable and announced with its label. Colours are resolved at paint time. Main thread.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(QStringList labels, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(m_segments.size()); }
    // The chosen segment; -1 when none is.
    int currentIndex() const { return m_current; }
    // Chooses `index`; an index outside the segments chooses none.
    void setCurrentIndex(int index);

signals:
    // The user chose `index` (also when it was already chosen).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> m_segments; // children, owned by this widget
    int m_current = -1;
};

} // namespace sayloft
