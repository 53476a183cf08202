#pragma once

#include "ui/Theme.h"

#include <QWidget>

namespace sayloft {

// A text on a rounded card (surface fill, hairline rule border), wrapped to the card's width and
// cut after `maxLines` lines with an ellipsis. The text is drawn as plain text, never as markup;
// its full text is the accessible name. Main thread; owned by its parent widget.
class ClippedTextBox : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        int padding = 10;
        qreal radius = 8.0;
        int maxLines = 4;
        ThemeColor textColor = ThemeColor::TextSecondary;
    };

    ClippedTextBox(const QString& text, const QFont& font, Look look, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The lines drawn at that width, at most maxLines; the last one ends in "…" when the text was cut.
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Look m_look;
};

} // namespace sayloft
