#pragma once

#include <QPushButton>

namespace sayloft {

// The filled button that ends a form ("Send report", "Start listening"): a rounded coral plate with
// the label in the paper colour, paled while disabled. Colours are resolved at paint time, so it
// follows the window's appearance. Main thread; owned by its parent widget.
class ProminentButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Size { Regular, Large };

    ProminentButton(const QString& text, Size size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
};

} // namespace sayloft
