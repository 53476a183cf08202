#pragma once

#include <QString>
#include <QWidget>

namespace sayloft {

enum class ThemeColor;
enum class TextStyle;

// Plain text wrapped at word boundaries to at most a few lines, the last one cut with "…" when the
// text goes on: saved highlights come from other applications and are never read as markup. The
// colour is a theme colour resolved when painting. Main thread.
class ClampedText final : public QWidget
{
    Q_OBJECT

public:
    ClampedText(const QString& text, TextStyle style, int maxLines, QWidget* parent = nullptr);

    void setColor(ThemeColor color);
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines that fit `width`, the last one cut.
    QStringList lines(int width) const;

    QString m_text;
    int m_maxLines;
    // The lines of the last width asked for: layouts ask for the height many times per pass.
    mutable int m_cachedWidth = -1;
    mutable QStringList m_cachedLines;
    ThemeColor m_color;
};

} // namespace sayloft
