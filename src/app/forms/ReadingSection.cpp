#include "forms/ReadingSection.h"

#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/CoordinatorPorts.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "ui/Switch.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// Keeps a switch and a boolean setting in step both ways, for as long as `owner` lives.
void bind(QObject* owner, Switch* toggle, ReadingSettings* settings, bool (ReadingSettings::*get)() const,
    void (ReadingSettings::*set)(bool), void (ReadingSettings::*changed)())
{
    toggle->setChecked((settings->*get)());
    QObject::connect(toggle, &Switch::toggled, owner, [settings, get, set](bool on) {
        if (on != (settings->*get)()) {
            (settings->*set)(on);
        }
    });
    QObject::connect(settings, changed, owner, [toggle, settings, get] {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked((settings->*get)());
    });
}

} // namespace

ReadingSection::ReadingSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_skip(new Switch(QStringLiteral("Skip symbols, emoji and formatting marks")))
    , m_otherLanguages(new Switch(QStringLiteral("Speak other languages with a matching voice")))
    , m_textCursor(new Switch(QStringLiteral("Read from the text cursor instead of the pointer")))
{
    auto* section = new FormSection(QStringLiteral("What gets read"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    ReadingSettings* settings = &services.settings;

    m_skip->setObjectName(QStringLiteral("skipSymbolsSwitch"));
    bind(this, m_skip, settings, &ReadingSettings::skipSymbols, &ReadingSettings::setSkipSymbols,
        &ReadingSettings::skipSymbolsChanged);
    section->addRow(m_skip);
    section->addRow(SettingsParts::caption(
        QStringLiteral("Silently skips things like ▶ ★ ✓ → •, emoji, icon glyphs, markdown marks and divider lines, "
                       "and says “link to example.com” instead of a full web address. Math, money and units are "
                       "always read.")));

    m_otherLanguages->setObjectName(QStringLiteral("speakOtherLanguagesSwitch"));
    bind(this, m_otherLanguages, settings, &ReadingSettings::speakOtherLanguages,
        &ReadingSettings::setSpeakOtherLanguages, &ReadingSettings::speakOtherLanguagesChanged);
    section->addRow(m_otherLanguages);
    section->addRow(SettingsParts::caption(
        QStringLiteral("A paragraph in another language is read by a system voice of that language when one is "
                       "installed. Text in an alphabet your voice cannot read is skipped rather than spelled out.")));

    m_textCursor->setObjectName(QStringLiteral("readFromTextCursorSwitch"));
    section->addRow(m_textCursor);
    const ReadingContext& context = services.coordinator.keyNames().context();
    if (context.atPointer()) {
        // Readings start at the pointer: reading from the text cursor instead is a choice.
        bind(this, m_textCursor, settings, &ReadingSettings::readFromTextCursor,
            &ReadingSettings::setReadFromTextCursor, &ReadingSettings::readFromTextCursorChanged);
    } else {
        // Always so where the pointer cannot be seen: the switch shows it and cannot turn it off.
        m_textCursor->setChecked(true);
        m_textCursor->setEnabled(false);
    }
    if (context.wayland()) {
        // What reading does on this route, and where readings cannot start at the pointer, how to
        // get there; where the desktop binds the key is said beside the key, under Shortcuts.
        auto* guide = SettingsParts::caption(WaylandGuide::routeParagraphs(context));
        guide->setObjectName(QStringLiteral("waylandGuideLabel"));
        guide->setTextInteractionFlags(Qt::TextSelectableByMouse);
        section->addRow(guide);
    } else {
        section->addRow(SettingsParts::caption(
            QStringLiteral("The reading key reads what you highlight, else from the text cursor of the text you are "
                           "working in to the end, wherever the pointer is.")));
    }
}

} // namespace sayloft
