/*
 * Builds the "Voice & pace" section, shows the stored voice, pace and measured speeds, and only
 * then connects its handlers. A user's choice in a picker is written to the settings only when it
 * differs from what they hold. The settings' change signals redraw the pickers with their signals
 * blocked, and a new pace also calls the coordinator's applySpeechSettings. Measuring runs as a
 * coroutine on the shared calibrator and writes its speeds into the settings, whose change signal
 * then relabels the pace items.
 */
#include "forms/VoicePaceSection.h"

#include "coordinator/AppCoordinator.h"
#include "settings/ReadingSettings.h"
#include "speech/PaceCalibrator.h"
#include "ui/FormSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace sayloft {

namespace {

// Measures with `calibrator` (kept alive here) and stores the speeds in the settings, replacing
// every earlier value, unless the settings are gone by then.
QCoro::Task<> measureInto(
    std::shared_ptr<PaceCalibrator> calibrator, QPointer<ReadingSettings> settings, std::optional<std::string> voice)
{
    // The calibrator copy held by this coroutine keeps it alive until the measurement ends, even
    // if the section is destroyed first.
    const std::map<PacePreset, std::int64_t> result = co_await calibrator->measure(std::move(voice));
    // The QPointer becomes null if the settings object was destroyed during the wait; the result
    // is then dropped.
    if (!settings) {
        co_return;
    }
    ReadingSettings::MeasuredWPM measured;
    for (const auto& [preset, wpm] : result) {
        // Each speed is clamped into int range: a negative value is stored as 0, and a value above
        // the int maximum is stored as that maximum.
        measured[preset] = static_cast<int>(std::clamp<std::int64_t>(wpm, 0, std::numeric_limits<int>::max()));
    }
    // The whole map is replaced, so a preset missing from this result loses any speed measured for
    // it earlier.
    settings->setMeasuredWPM(std::move(measured));
}

} // namespace

VoicePaceSection::VoicePaceSection(const SettingsServices& services, std::vector<VoiceInfo> voices, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_voices(std::move(voices))
    , m_calibrator(std::make_shared<PaceCalibrator>(services.ports.synthesizer, services.ports.scheduler))
    , m_pace(services.settings.pace())
    , m_voice(new QComboBox)
    , m_paceBox(new QComboBox)
    , m_measure(new QPushButton)
{
    auto* section = new FormSection(QStringLiteral("Voice & pace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    m_voice->setObjectName(QStringLiteral("voiceComboBox"));
    // Item 0 is "System Default", and voice i of m_voices sits at item i + 1; both handlers and
    // showVoice depend on this offset.
    m_voice->addItems(voiceLabels(m_voices));
    section->addRow(SettingsParts::row(
        SettingsParts::label(QStringLiteral("Voice"), TextStyle::Body, ThemeColor::TextPrimary), m_voice));

    m_paceBox->setObjectName(QStringLiteral("paceComboBox"));
    for (const PacePreset preset : kAllPacePresets) {
        // The labels start without speeds; showMeasured adds them. Item order follows
        // kAllPacePresets, and index lookups in both directions rely on that.
        m_paceBox->addItem(paceLabel(preset, {}));
    }
    section->addRow(SettingsParts::row(
        SettingsParts::label(QStringLiteral("Pace"), TextStyle::Body, ThemeColor::TextPrimary), m_paceBox));

    auto* test = new QPushButton(QStringLiteral("Test Voice"));
    test->setObjectName(QStringLiteral("testVoiceButton"));
    m_measure->setObjectName(QStringLiteral("measureButton"));
    auto* buttons = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(test);
    buttonLayout->addWidget(m_measure);
    buttonLayout->addStretch(1);
    section->addRow(buttons);

    section->addRow(SettingsParts::caption(
        QStringLiteral("Paces are system speech-rate settings, not exact multipliers. Measuring renders speech "
                       "silently to compute real words per minute for the selected voice. Pace changes apply from "
                       "the next sentence. For natural-sounding voices, see the Voices page.")));

    showVoice();
    showPace();
    showMeasured();
    // Sets the measure button's first text and enables it.
    setMeasuring(false);

    // Handlers after the first values: showing them changes nothing.
    // A pointer, not a reference, in the handlers: the settings outlive the form.
    ReadingSettings* settings = &services.settings;
    // QComboBox::activated fires only on the user's choice, so setting the index from code never
    // comes back here as a write.
    connect(m_voice, &QComboBox::activated, this, [this, settings](int index) {
        if (index < 0) {
            return;
        }
        std::optional<std::string> voice;
        // Index 0, or any index past the list, leaves voice empty, which stands for the system
        // default. For example, index 2 maps to m_voices[1].id.
        if (index > 0 && static_cast<std::size_t>(index) <= m_voices.size()) {
            voice = m_voices[static_cast<std::size_t>(index - 1)].id;
        }
        // Writing only a changed value keeps the settings from announcing an assignment that
        // changes nothing.
        if (voice != settings->voiceIdentifier()) {
            settings->setVoiceIdentifier(std::move(voice));
        }
    });
    connect(m_paceBox, &QComboBox::activated, this, [settings](int index) {
        // The index is checked against the preset list before it is used to look up a preset.
        if (index < 0 || static_cast<std::size_t>(index) >= kAllPacePresets.size()) {
            return;
        }
        const PacePreset preset = kAllPacePresets[static_cast<std::size_t>(index)];
        if (preset != settings->pace()) {
            settings->setPace(preset);
        }
    });
    connect(settings, &ReadingSettings::voiceIdentifierChanged, this, &VoicePaceSection::showVoice);
    connect(settings, &ReadingSettings::paceChanged, this, [this, settings] {
        showPace();
        // The settings announce every assignment; only a new pace reaches the reading.
        if (settings->pace() != m_pace) {
            m_pace = settings->pace();
            m_services.coordinator.applySpeechSettings();
        }
    });
    connect(settings, &ReadingSettings::measuredWPMChanged, this, &VoicePaceSection::showMeasured);
    connect(test, &QPushButton::clicked, this, [this] { m_services.coordinator.previewVoice(std::nullopt); });
    connect(m_measure, &QPushButton::clicked, this, &VoicePaceSection::measure);
}

VoicePaceSection::~VoicePaceSection() = default;

QStringList VoicePaceSection::voiceLabels(const std::vector<VoiceInfo>& voices)
{
    QStringList labels { QStringLiteral("System Default") };
    for (const VoiceInfo& voice : voices) {
        // Grouped by engine as listed; other engines than the program's own espeak-ng are named.
        labels << QString::fromStdString(voice.name + " — " + voice.language + " · "
            + (voice.engine.empty() ? voice.quality : voice.engine));
    }
    return labels;
}

QString VoicePaceSection::paceLabel(PacePreset preset, const std::map<PacePreset, int>& measured)
{
    QString text = QString::fromUtf8(label(preset));
    if (const auto found = measured.find(preset); found != measured.end()) {
        // For example, a preset measured at 180 gets " (180 wpm)" appended to its label.
        text += QStringLiteral(" (%1 wpm)").arg(found->second);
    }
    return text;
}

void VoicePaceSection::showVoice()
{
    const auto& stored = m_services.settings.voiceIdentifier();
    // No stored voice selects item 0. A stored id that matches none of the offered voices leaves
    // index at -1, so no voice is shown as selected.
    int index = stored ? -1 : 0;
    for (std::size_t i = 0; stored && i < m_voices.size(); ++i) {
        if (m_voices[i].id == *stored) {
            index = static_cast<int>(i) + 1;
            break;
        }
    }
    // The blocker keeps currentIndexChanged quiet while the stored value is shown.
    const QSignalBlocker blocker(m_voice);
    m_voice->setCurrentIndex(index);
}

void VoicePaceSection::showPace()
{
    const auto found = std::find(kAllPacePresets.begin(), kAllPacePresets.end(), m_services.settings.pace());
    const QSignalBlocker blocker(m_paceBox);
    // The preset's position in kAllPacePresets is its item index, the same order in which the
    // constructor added the items.
    m_paceBox->setCurrentIndex(static_cast<int>(found - kAllPacePresets.begin()));
}

void VoicePaceSection::showMeasured()
{
    const QSignalBlocker blocker(m_paceBox);
    for (std::size_t i = 0; i < kAllPacePresets.size(); ++i) {
        // Relabelling does not move the current item; every item is relabelled from the full
        // measured map on each change.
        m_paceBox->setItemText(static_cast<int>(i), paceLabel(kAllPacePresets[i], m_services.settings.measuredWPM()));
    }
}

void VoicePaceSection::measure()
{
    setMeasuring(true);
    // The voice is taken when measuring starts, so a voice changed during the measurement does not
    // alter what is measured. The completion callback runs only while this section exists. The
    // coroutine holds its own calibrator and settings pointer, so it can outlive the section.
    QCoro::connect(measureInto(m_calibrator, QPointer<ReadingSettings>(&m_services.settings),
                       m_services.settings.voiceIdentifier()),
        this, [this] { setMeasuring(false); });
}

void VoicePaceSection::setMeasuring(bool measuring)
{
    m_measuring = measuring;
    m_measure->setText(measuring ? QStringLiteral("Measuring…") : QStringLiteral("Measure Words per Minute"));
    // Disabling the focused button would hand the focus to the next field, and the form would
    // scroll to it: let go of the focus instead.
    if (measuring && m_measure->hasFocus()) {
        m_measure->clearFocus();
    }
    // The button stays disabled while measuring, so only one measurement is started at a time from
    // this section.
    m_measure->setEnabled(!measuring);
}

} // namespace sayloft
