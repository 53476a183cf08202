#include "forms/ReadingSection.h"

#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "ui/Switch.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sayloft {

ReadingSection::ReadingSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_skip(new Switch(QStringLiteral("Skip symbols, emoji and formatting marks")))
{
    auto* section = new FormSection(QStringLiteral("What gets read"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    m_skip->setObjectName(QStringLiteral("skipSymbolsSwitch"));
    m_skip->setChecked(services.settings.skipSymbols());
    section->addRow(m_skip);
    section->addRow(SettingsParts::caption(
        QStringLiteral("Silently skips things like ▶ ★ ✓ → •, emoji, icon glyphs, markdown marks and divider lines, "
                       "and says “link to example.com” instead of a full web address. Math, money and units are "
                       "always read.")));

    ReadingSettings* settings = &services.settings;
    connect(m_skip, &Switch::toggled, this, [settings](bool on) {
        if (on != settings->skipSymbols()) {
            settings->setSkipSymbols(on);
        }
    });
    connect(settings, &ReadingSettings::skipSymbolsChanged, this, [this, settings] {
        const QSignalBlocker blocker(m_skip);
        m_skip->setChecked(settings->skipSymbols());
    });
}

} // namespace sayloft
