/*
 * Builds the small widgets the settings sections share: caption and warning are fixed presets of
 * label, and row sets its two widgets apart across the full width.
 */
#include "forms/SettingsSections.h"

#include "ui/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sayloft::SettingsParts {

QLabel* label(const QString& text, TextStyle style, ThemeColor color, bool wraps)
{
    auto* label = new ThemedLabel(text, style, color);
    label->setWordWrap(wraps);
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
    // The stretch sits between the two slots even when one is null, so a lone left widget keeps to
    // the left edge and a lone right one to the right.
    layout->addStretch(1);
    if (right) {
        layout->addWidget(right);
    }
    return row;
}

} // namespace sayloft::SettingsParts
