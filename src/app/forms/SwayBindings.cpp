/*
 * Shows sway's binding lines for the reading key in a selectable, fixed-width label with a copy
 * button beneath it. The constructor builds both, fills the label through showLines, and then
 * reruns showLines whenever the hold key or the key names change. copy() and showLines share the
 * button's caption: copy sets it to "Copied", and the next rebuild of the lines sets it back.
 */
#include "forms/SwayBindings.h"

#include "common/WaylandGuide.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "ui/TextStyle.h"
#include "ui/ThemedLabel.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

SwayBindings::SwayBindings(const KeyNames& names, const ReadingSettings& settings, const QString& programPath,
    ThemeColor textColor, QWidget* parent)
    : QWidget(parent)
    , m_names(names)
    , m_settings(settings)
    , m_programPath(programPath)
    , m_lines(new QLabel(this))
    , m_copy(new QPushButton(QStringLiteral("Copy the two lines"), this))
{
    setObjectName(QStringLiteral("swayBindingsWidget"));
    m_lines->setObjectName(QStringLiteral("swayBindingsLabel"));
    // Plain text, so the program path and the key names appear exactly as they go into the config,
    // with nothing read as markup.
    m_lines->setTextFormat(Qt::PlainText);
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A config line is read character by character: a fixed-width face, wrapped only where a long
    // path leaves no other way.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the size is taken from the Caption style, so the fixed face stands at the same height
    // as the captions around it.
    fixed.setPixelSize(TextStyles::font(TextStyle::Caption).pixelSize());
    m_lines->setFont(fixed);
    followThemeColor(m_lines, textColor);
    m_lines->setWordWrap(true);
    m_copy->setObjectName(QStringLiteral("swayBindingsCopyButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_lines);
    layout->addWidget(m_copy, 0, Qt::AlignLeft);
    connect(m_copy, &QPushButton::clicked, this, &SwayBindings::copy);
    showLines();
    connect(&settings, &ReadingSettings::holdKeyChanged, this, &SwayBindings::showLines);
    connect(&names, &KeyNames::changed, this, &SwayBindings::showLines);
}

void SwayBindings::showLines()
{
    m_lines->setText(WaylandGuide::swayBindings(m_names.swayKey(m_settings), m_programPath));
    // Resetting the caption here means "Copied" stays only while the lines on the clipboard are
    // still the ones shown.
    m_copy->setText(QStringLiteral("Copy the two lines"));
}

void SwayBindings::copy()
{
    // The trailing newline makes the pasted second line end with a line break.
    QGuiApplication::clipboard()->setText(m_lines->text() + QLatin1Char('\n'));
    m_copy->setText(QStringLiteral("Copied"));
}

} // namespace sayloft
