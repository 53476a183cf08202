#include "forms/SettingsSections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace sayloft::SettingsParts {

namespace {

// Re-applies one palette role whenever the palette or the parent of the widget changes; owned by it.
class Tint final : public QObject
{
public:
    Tint(QWidget* widget, QPalette::ColorRole role, ThemeColor color)
        : QObject(widget)
        , m_widget(widget)
        , m_role(role)
        , m_color(color)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
                || event->type() == QEvent::Show)) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        const QColor color = Theme::color(m_color, m_widget);
        if (m_widget->palette().color(m_role) == color) {
            return; // also ends the palette change that setPalette() below sends
        }
        QPalette palette = m_widget->palette();
        palette.setColor(m_role, color);
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
    QPalette::ColorRole m_role;
    ThemeColor m_color;
};

} // namespace

void tint(QWidget* widget, QPalette::ColorRole role, ThemeColor color)
{
    new Tint(widget, role, color);
}

QLabel* label(const QString& text, TextStyle style, ThemeColor color, bool wraps)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(style));
    label->setWordWrap(wraps);
    tint(label, QPalette::WindowText, color);
    return label;
}

QLabel* caption(const QString& text)
{
    return label(text, TextStyle::Caption, ThemeColor::TextSecondary, true);
}

QLabel* warning(const QString& text)
{
    return label(text, TextStyle::Caption, ThemeColor::CoralText, true);
}

QWidget* row(QWidget* left, QWidget* right)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (left) {
        layout->addWidget(left);
    }
    layout->addStretch(1);
    if (right) {
        layout->addWidget(right);
    }
    return row;
}

} // namespace sayloft::SettingsParts
