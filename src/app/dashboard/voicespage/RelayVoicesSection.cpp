/*
 * Builds the "Premium voices" section and keeps it in step with ReadingSettings and the
 * coordinator. The constructor lays out the switch, the status line and the spinner, and connects
 * change signals to small update methods. The rows themselves wait for showEvent. Each show starts
 * load(), a coroutine that sorts the fetched voices, builds one VoiceRow per voice and emits
 * loaded(). Hiding or deleting the section cancels that load through m_cancellation. The row
 * callbacks write the chosen voice into the settings, and the settings' signals then refresh the
 * switch and the rows in place.
 */
#include "dashboard/voicespage/RelayVoicesSection.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/PageActions.h"
#include "dashboard/voicespage/RelayVoiceRows.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "ui/Switch.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"
#include "voices/VoiceOrder.h"
#include "voices/VoiceRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sayloft {

RelayVoicesSection::RelayVoicesSection(
    AppCoordinator& coordinator, ReadingSettings& settings, const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_desktop(desktop)
{
    setObjectName(QStringLiteral("relayVoicesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(QStringLiteral("Premium voices"), this);
    m_section->setFooter(QStringLiteral("While a premium voice is on, the text you listen to is sent to ElevenLabs "
                                        "(through our server) to make the audio. Nothing is stored."));
    layout->addWidget(m_section);

    m_toggle = new Switch(QString(), m_section);
    m_toggle->setObjectName(QStringLiteral("premiumSwitch"));
    m_toggle->setCheckable(true);
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // the track at the row's end
    // clicked, unlike toggled, fires only on user action, so updateToggle's setChecked never
    // writes the settings back.
    connect(m_toggle, &Switch::clicked, this, [this](bool on) { setToggle(on); });
    m_section->addRow(m_toggle);

    m_status = new QWidget(m_section);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    status->addWidget(
        new ThemedGlyph("exclamationmark.triangle.fill", 13, ThemeColor::CoralText, m_status), 0, Qt::AlignTop);
    m_statusText = new ThemedLabel(QString(), TextStyle::Body, ThemeColor::CoralText, m_status);
    m_statusText->setObjectName(QStringLiteral("premiumStatusLabel"));
    m_statusText->setWordWrap(true);
    status->addWidget(m_statusText, 1);
    m_section->addRow(m_status);

    m_loadingIndicator = new QWidget(m_section);
    m_loadingIndicator->setObjectName(QStringLiteral("loadingIndicator"));
    auto* loading = new QHBoxLayout(m_loadingIndicator);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->addWidget(new BusySpinner(12, m_loadingIndicator));
    loading->addStretch(1);
    m_section->addRow(m_loadingIndicator);

    connect(&m_settings, &ReadingSettings::premiumEnabledChanged, this, &RelayVoicesSection::updateToggle);
    // The voice ID decides both whether the switch is enabled and which row is selected.
    connect(&m_settings, &ReadingSettings::premiumVoiceIDChanged, this, [this] {
        updateToggle();
        updateRows();
    });
    connect(&m_settings, &ReadingSettings::premiumVoiceNameChanged, this, &RelayVoicesSection::updateToggle);
    connect(&m_coordinator, &AppCoordinator::premiumStatusChanged, this, &RelayVoicesSection::updateStatus);
    connect(&m_coordinator, &AppCoordinator::previewingIDChanged, this, &RelayVoicesSection::updateRows);

    // m_loading is still false here, so the spinner starts hidden until showEvent starts a load.
    updateToggle();
    updateStatus();
    updateLoading();
}

RelayVoicesSection::~RelayVoicesSection()
{
    // A load still awaiting its reply then sees the flag after its co_await and returns without
    // touching the section.
    m_cancellation.cancel();
}

void RelayVoicesSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown anew: the list starts empty and is fetched again.
    m_cancellation.cancel();
    // The previous load keeps checking the cancelled flag, while the new load gets a separate one.
    m_cancellation = CancellationFlag();
    m_voices.clear();
    rebuildRows();
    m_loading = true;
    updateLoading();
    const CoordinatorPorts& ports = m_coordinator.ports();
    // The task is not awaited; the coroutine carries on by itself. self is a QPointer, so a
    // section deleted meanwhile reads as null.
    [[maybe_unused]] auto task
        = load(QPointer<RelayVoicesSection>(this), SpeechRelay(ports.http, ports.service), m_cancellation);
}

void RelayVoicesSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_cancellation.cancel();
}

QCoro::Task<> RelayVoicesSection::load(
    QPointer<RelayVoicesSection> self, SpeechRelay relay, CancellationFlag cancellation)
{
    QCoro::Task<std::vector<ElevenLabsVoice>> request = relay.premiumVoices(cancellation);
    std::vector<ElevenLabsVoice> voices = co_await std::move(request);
    // A deleted section, a hide, or a newer show all discard this result.
    if (!self || cancellation.isCancelled()) {
        co_return;
    }
    // Sorting before storing gives m_voices the same order as the rows, which rowValues indexes
    // by.
    self->m_voices = VoiceOrder::sortedByName(std::move(voices));
    self->m_loading = false;
    self->rebuildRows();
    self->updateLoading();
    emit self->loaded();
}

void RelayVoicesSection::setToggle(bool on)
{
    m_settings.setPremiumEnabled(on);
    if (on) {
        // Turning premium on turns off the user's own ElevenLabs voice; turning it off leaves that
        // setting alone.
        m_settings.setElevenEnabled(false);
    }
    m_coordinator.clearPremiumStatus();
}

void RelayVoicesSection::choose(const ElevenLabsVoice& voice)
{
    m_settings.setPremiumVoiceID(voice.voice_id.toStdString());
    m_settings.setPremiumVoiceName(voice.name.toStdString());
    // Both settings already hold the new choice when PageActions::chooseRelayVoice is called.
    PageActions::chooseRelayVoice(m_settings, m_coordinator);
}

void RelayVoicesSection::rebuildRows()
{
    // The row count may change, so rows are deleted and made again; updateRows edits existing rows
    // instead.
    for (VoiceRow* row : m_rows) {
        delete row;
    }
    m_rows.clear();
    for (VoiceRow::Values& values : rowValues()) {
        auto* row = new VoiceRow(std::move(values), m_desktop, m_section);
        row->setObjectName(QStringLiteral("relayVoiceRow"));
        m_section->addRow(row);
        m_rows.push_back(row);
    }
}

std::vector<VoiceRow::Values> RelayVoicesSection::rowValues()
{
    std::vector<VoiceRow::Values> result;
    // RelayVoiceRows::rows keeps the input order, so rows[i] describes m_voices[i].
    const auto rows = RelayVoiceRows::rows(m_voices, m_settings.premiumVoiceID(), m_coordinator.previewingID());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RelayVoiceRows::Row& row = rows[i];
        VoiceRow::Values values;
        values.name = row.name;
        values.detail = row.detail;
        values.selected = row.selected;
        values.enabled = true;
        values.playing = row.playing;
        if (row.preview) {
            // The address parsed when the row was made.
            values.preview = [this, url = *row.preview, id = row.voiceID] {
                PageActions::previewRelayVoice(m_coordinator, url, id);
            };
        }
        // The voice is copied into the callback, so it stays valid after m_voices is replaced by a
        // later load.
        values.select = [this, voice = m_voices[i]] { choose(voice); };
        result.push_back(std::move(values));
    }
    return result;
}

void RelayVoicesSection::updateRows()
{
    std::vector<VoiceRow::Values> values = rowValues();
    // Bounded by both sizes: if the two counts ever differ, only the rows present are updated.
    for (std::size_t i = 0; i < values.size() && i < m_rows.size(); ++i) {
        m_rows[i]->setValues(std::move(values[i]));
    }
}

void RelayVoicesSection::updateToggle()
{
    m_toggle->setText(RelayVoiceRows::toggleTitle(m_settings.premiumVoiceName()));
    m_toggle->setChecked(m_settings.premiumEnabled());
    // With no stored voice ID, the switch reads "Read with a premium voice" and is disabled until
    // a voice is chosen.
    m_toggle->setEnabled(m_settings.premiumVoiceID().has_value());
}

void RelayVoicesSection::updateStatus()
{
    const auto& status = m_coordinator.premiumStatus();
    m_statusText->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
}

void RelayVoicesSection::updateLoading()
{
    // After a load, m_loading is false, so the spinner hides even when the list came back empty.
    m_loadingIndicator->setVisible(m_loading && m_voices.empty());
}

} // namespace sayloft
