#pragma once

#include <QString>
#include <QWidget>

namespace sayloft {

// A key's label drawn as a keycap: the text in 13-pixel semibold on a rounded cap with a hairline
// border and a hard one-pixel lower edge. At least 22 × 22 with 5 pixels on each side of the text,
// so a one-letter key is 32 × 22 and an empty one keeps that size. `onInk` caps sit on a dark
// panel and use light translucent fills. Announced as "key " and the text. Colours are resolved at
// paint time. Main thread.
class Keycap : public QWidget
{
    Q_OBJECT

public:
    Keycap(const QString& text, bool onInk, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateSize();

    QString m_text;
    bool m_onInk = false;
};

} // namespace sayloft
