/*
 * Builds the settings form's feedback and diagnostics section and keeps it in step with two
 * sources: ReadingSettings for the two switches and the coordinator for the diagnostic records.
 * Switch toggles write to the settings only when the value differs, and settings changes write
 * back to the switches under a QSignalBlocker, so neither direction echoes into the other.
 * showRecords() tears down and rebuilds the record list on each change, and hides the whole
 * details block while diagnostics are off.
 */
#include "forms/DiagnosticsSection.h"

#include "DiagnosticRecord.h"
#include "ReferenceDate.h"
#include "coordinator/AppCoordinator.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "ui/Format.h"
#include "ui/Switch.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QVBoxLayout>

namespace sayloft {

DiagnosticsSection::DiagnosticsSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_player(new Switch(QStringLiteral("Show floating player while reading")))
    , m_diagnostics(new Switch(QStringLiteral("Developer diagnostics (metadata only)")))
    , m_details(new QWidget)
    , m_records(nullptr)
{
    auto* section = new FormSection(QStringLiteral("Feedback & diagnostics"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    ReadingSettings* settings = &services.settings;

    m_player->setObjectName(QStringLiteral("showPlayerSwitch"));
    m_player->setChecked(settings->showPlayer());
    section->addRow(m_player);
    m_diagnostics->setObjectName(QStringLiteral("diagnosticsSwitch"));
    m_diagnostics->setChecked(settings->diagnosticsEnabled());
    section->addRow(m_diagnostics);

    m_details->setObjectName(QStringLiteral("diagnosticsDetailsWidget"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(SettingsParts::caption(QStringLiteral(
        "Shows source, anchor precision and timings. Never records the text you read or any screenshot.")));
    // Created without a parent; addLayout() below makes it a child of the details layout, and
    // showRecords() fills it on each rebuild.
    m_records = new QVBoxLayout;
    m_records->setSpacing(6);
    details->addLayout(m_records);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearDiagnosticsButton"));
    details->addWidget(SettingsParts::row(clear, nullptr));
    section->addRow(m_details);

    showRecords();
    // Writing only on a real difference keeps a toggle that matches the stored value from storing
    // it again.
    connect(m_player, &Switch::toggled, this, [settings](bool on) {
        if (on != settings->showPlayer()) {
            settings->setShowPlayer(on);
        }
    });
    connect(m_diagnostics, &Switch::toggled, this, [settings](bool on) {
        if (on != settings->diagnosticsEnabled()) {
            settings->setDiagnosticsEnabled(on);
        }
    });
    // The blocker keeps setChecked from firing toggled, which would otherwise call back into the
    // settings.
    connect(settings, &ReadingSettings::showPlayerChanged, this, [this, settings] {
        const QSignalBlocker blocker(m_player);
        m_player->setChecked(settings->showPlayer());
    });
    connect(settings, &ReadingSettings::diagnosticsEnabledChanged, this, [this, settings] {
        {
            const QSignalBlocker blocker(m_diagnostics);
            m_diagnostics->setChecked(settings->diagnosticsEnabled());
        }
        // Turning diagnostics on or off also shows or hides the details block and rebuilds the
        // records in it.
        showRecords();
    });
    connect(&services.coordinator, &AppCoordinator::diagnosticsChanged, this, &DiagnosticsSection::showRecords);
    connect(
        clear, &QPushButton::clicked, this, [coordinator = &services.coordinator] { coordinator->clearDiagnostics(); });
}

QString DiagnosticsSection::recordTitle(const DiagnosticRecord& record, const QLocale& locale, const QTimeZone& zone)
{
    // The record's date goes through ReferenceDate::toUnix before Format::mediumTime; the
    // application id is appended only when the record carries one.
    QString title = Format::mediumTime(ReferenceDate::toUnix(record.date()), locale, zone);
    if (record.bundleID()) {
        title += QStringLiteral(" · ") + QString::fromStdString(*record.bundleID());
    }
    return title;
}

void DiagnosticsSection::showRecords()
{
    // takeAt(0) until it returns null empties the layout; each entry widget and its layout item
    // are deleted, so a rebuild leaves nothing behind.
    while (QLayoutItem* item = m_records->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool enabled = m_services.settings.diagnosticsEnabled();
    m_details->setVisible(enabled);
    // While diagnostics are off, the old entries are gone and no new ones are made, so the hidden
    // block holds no records.
    if (!enabled) {
        return;
    }
    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const std::vector<DiagnosticRecord>& records = m_services.coordinator.diagnostics();
    // Only the first kShownRecords entries of the coordinator's list are shown: 40 records give 15
    // rows, 3 give 3.
    const std::size_t shown = std::min(records.size(), kShownRecords);
    for (std::size_t i = 0; i < shown; ++i) {
        const DiagnosticRecord& record = records[i];
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("diagnosticRecordWidget"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto* title
            = SettingsParts::label(recordTitle(record, locale, zone), TextStyle::Caption, ThemeColor::TextPrimary);
        title->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Caption), QFont::DemiBold));
        title->setObjectName(QStringLiteral("diagnosticTitleLabel"));
        lines->addWidget(title);
        auto* summary = SettingsParts::caption(QString::fromStdString(record.summary()));
        summary->setObjectName(QStringLiteral("diagnosticSummaryLabel"));
        // Selectable so that a summary can be copied out of the form.
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(summary);
        m_records->addWidget(entry);
    }
}

} // namespace sayloft
