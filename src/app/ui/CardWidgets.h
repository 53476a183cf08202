#pragma once

#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace sayloft {

// Small pieces of the ElevenLabs card's rows. Colours are taken again on every palette change, so
// an appearance change repaints them without rebuilding. Main thread.

// A flat button drawn as a link in the accent text colour.
class LinkButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColour();
};

// A warning: the "exclamationmark.triangle.fill" glyph and a message, both in the coral text
// colour; the message is plain text and wraps. Hidden while it has no message.
class WarningLine final : public QWidget
{
    Q_OBJECT

public:
    explicit WarningLine(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_text = nullptr;
};

// A one-line label of plain text that cuts what does not fit with an ellipsis.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};

// A caption in the secondary text colour: plain text, wrapping when asked to.
QLabel* captionLabel(const QString& text, bool wrap, QWidget* parent);

// A tooltip that shows `text` as it is, whatever markup it holds (names written by other users).
QString plainTooltip(const QString& text);

// A menu entry's text that shows `text` as it is: an '&' would otherwise mark a shortcut.
QString plainMenuText(const QString& text);

} // namespace sayloft
