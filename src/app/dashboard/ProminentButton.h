#pragma once

#include <QPushButton>

#include <string>

namespace sayloft {

// A filled accent button (white text, and an optional glyph, on coralText): the page's main
// action, such as "Play all" and "Add". Colours are resolved when painting. Main thread.
class ProminentButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Size { Regular, Large };

    // `symbol` names a glyph shown before the text; empty for none.
    ProminentButton(const QString& text, const std::string& symbol, Size size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    Size m_size;
};

} // namespace sayloft
