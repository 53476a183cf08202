/*
 * Builds the Voices page top to bottom: the notice, speed, the relay section when configured, the
 * ElevenLabs card when one is made, system voices and per-application voices. It then connects
 * coordinator, settings and measurer signals to small update methods, each of which redraws one
 * part. Showing the page lists the featured system voices anew, recreating their rows, and asks
 * the PaceMeasurer to measure if needed. Preview or voice changes edit the existing rows in place.
 * The slider writes the pace through PageActions, and updatePace sets the slider from the settings
 * with its signals blocked.
 */
#include "dashboard/voicespage/VoicesPage.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/FormPage.h"
#include "dashboard/PageActions.h"
#include "dashboard/PageHeader.h"
#include "dashboard/voicespage/PaceMeasurer.h"
#include "dashboard/voicespage/PaceSlider.h"
#include "dashboard/voicespage/RelayVoicesSection.h"
#include "dashboard/voicespage/SystemVoiceRows.h"
#include "dashboard/voicespage/VoicesPageSlots.h"
#include "settings/ReadingSettings.h"
#include "speech/SystemSpeechEngine.h"
#include "speech/VoiceCatalog.h"
#include "ui/FormSection.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"
#include "voices/VoiceRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kSectionSpacing = 20;

// Whether the user's own ElevenLabs voice reads instead of the system voices.
bool elevenInUse(const ReadingSettings& settings, const AppCoordinator& coordinator)
{
    // All three must hold: the switch is on, a key is stored and a voice is chosen. If any is
    // missing, the system voices get their plain header.
    return settings.elevenEnabled() && coordinator.elevenKey().has_value() && settings.elevenVoiceID().has_value();
}

} // namespace

VoicesPage::VoicesPage(const DashboardContext& context, QWidget* parent)
    : FormPage(
        QStringLiteral("Voices"), SystemVoiceRows::subtitle(context.coordinator.lastVoiceUsed()), new QWidget, parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("voicesPage"));
    AppCoordinator& coordinator = m_context.coordinator;
    ReadingSettings& settings = m_context.settings;
    const CoordinatorPorts& ports = coordinator.ports();
    // Parented to the page, so the measurer is deleted with it.
    m_measurer = new PaceMeasurer(settings, ports.synthesizer, ports.scheduler, this);

    QWidget* content = this->content();
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(makeNotice(content));
    sections->addWidget(makeSpeed(content));
    // The relay section is added only while the web service is configured.
    if (ports.service.hasService()) {
        sections->addWidget(new RelayVoicesSection(coordinator, settings, m_context.desktop, content));
    }
    // The ElevenLabs slot may return null, and then nothing is added.
    if (QWidget* card = VoicesPageSlots::makeElevenLabsSection(m_context, content)) {
        sections->addWidget(card);
    }
    sections->addWidget(makeSystemVoices(content));
    sections->addWidget(VoicesPageSlots::makeAppVoicesSection(m_context, content));
    sections->addStretch(1);

    connect(&coordinator, &AppCoordinator::lastVoiceUsedChanged, this, &VoicesPage::updateSubtitle);
    connect(&coordinator, &AppCoordinator::voiceNoticeChanged, this, &VoicesPage::updateNotice);
    connect(&coordinator, &AppCoordinator::previewingIDChanged, this, &VoicesPage::updateSystemRows);
    connect(&coordinator, &AppCoordinator::elevenKeyChanged, this, &VoicesPage::updateSystemHeader);
    connect(&settings, &ReadingSettings::elevenEnabledChanged, this, &VoicesPage::updateSystemHeader);
    connect(&settings, &ReadingSettings::elevenVoiceIDChanged, this, &VoicesPage::updateSystemHeader);
    connect(&settings, &ReadingSettings::paceChanged, this, &VoicesPage::updatePace);
    connect(&settings, &ReadingSettings::measuredWPMChanged, this, &VoicesPage::updatePace);
    // updatePace also decides whether the measuring spinner shows, so measuring changes must
    // redraw it.
    connect(m_measurer, &PaceMeasurer::measuringChanged, this, &VoicesPage::updatePace);
    connect(&settings, &ReadingSettings::voiceIdentifierChanged, this, [this] {
        updateSystemRows();
        // The rows are redrawn for the new selection, and the measurer is told, since the pace is
        // measured per chosen voice.
        m_measurer->voiceMayHaveChanged();
    });
    // espeak-ng announces no change of its voices; another speech layer may.
    connect(&coordinator.systemSpeech(), &SystemSpeechEngine::voicesChanged, this, &VoicesPage::refreshVoices);

    // Set here for the first layout; refreshVoices computes it again on every show.
    m_hasNatural = VoiceCatalog::hasNaturalVoice(coordinator.systemSpeech());
    // These fill the notice, pace and header once. The system rows stay empty until showEvent
    // calls refreshVoices.
    updateNotice();
    updatePace();
    updateSystemHeader();
}

VoicesPage::~VoicesPage() = default;

void VoicesPage::showEvent(QShowEvent* event)
{
    FormPage::showEvent(event);
    refreshVoices();
    // The returned task is not awaited; its progress reaches the page through measuringChanged.
    [[maybe_unused]] auto measuring = m_measurer->measureIfNeeded();
}

QWidget* VoicesPage::makeNotice(QWidget* parent)
{
    auto* section = new FormSection(QString(), parent);
    // The notice section has no title, so its header label is hidden.
    section->headerLabel()->hide();
    // The whole section is kept so updateNotice can hide it, frame included, when there is no
    // notice.
    m_notice = section;
    auto* row = new QWidget(section);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new ThemedGlyph("checkmark.seal.fill", 14, ThemeColor::CoralText, row), 0, Qt::AlignVCenter);
    m_noticeText = new ThemedLabel(QString(), TextStyle::Body, ThemeColor::CoralText, row);
    m_noticeText->setObjectName(QStringLiteral("voiceNoticeLabel"));
    m_noticeText->setWordWrap(true);
    line->addWidget(m_noticeText, 1);
    section->addRow(row);
    return section;
}

QWidget* VoicesPage::makeSpeed(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Speed"), parent);
    section->setObjectName(QStringLiteral("speedSection"));
    auto* body = new QWidget(section);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_paceLabel = new ThemedLabel(QString(), TextStyle::Title3, ThemeColor::TextPrimary, body);
    m_paceLabel->setObjectName(QStringLiteral("paceLabel"));
    m_paceLabel->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Title3), QFont::DemiBold));
    top->addWidget(m_paceLabel, 0, Qt::AlignBaseline);
    m_wordsPerMinute = new ThemedLabel(QString(), TextStyle::Body, ThemeColor::TextSecondary, body);
    m_wordsPerMinute->setObjectName(QStringLiteral("wordsPerMinuteLabel"));
    // The pinned family's digits are all of one width, so the figure does not jiggle as it changes.
    top->addWidget(m_wordsPerMinute, 0, Qt::AlignBaseline);
    m_measuring = new BusySpinner(12, body);
    m_measuring->setObjectName(QStringLiteral("measuringSpinner"));
    top->addWidget(m_measuring, 0, Qt::AlignVCenter);
    top->addStretch(1);
    auto* tryIt = new QPushButton(QStringLiteral("Try it"), body);
    tryIt->setObjectName(QStringLiteral("tryItButton"));
    // Any saved pace is already applied, so "Try it" needs only the coordinator.
    connect(tryIt, &QPushButton::clicked, this, [this] { PageActions::tryIt(m_context.coordinator); });
    top->addWidget(tryIt);
    column->addLayout(top);

    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    auto* slower = new ThemedGlyph("tortoise", 16, ThemeColor::TextSecondary, body);
    slower->setAccessibleName(QStringLiteral("Slower"));
    sliderRow->addWidget(slower);
    m_slider = new PaceSlider(body);
    // valueChanged fires for drags, keys and screen-reader changes alike. updatePace blocks it, so
    // only user moves write the pace.
    connect(m_slider, &QSlider::valueChanged, this,
        [this](int value) { PageActions::setPaceFromSlider(m_context.settings, m_context.coordinator, value); });
    sliderRow->addWidget(m_slider, 1);
    auto* faster = new ThemedGlyph("hare", 16, ThemeColor::TextSecondary, body);
    faster->setAccessibleName(QStringLiteral("Faster"));
    sliderRow->addWidget(faster);
    column->addLayout(sliderRow);

    section->addRow(body);
    return section;
}

QWidget* VoicesPage::makeSystemVoices(QWidget* parent)
{
    // The header starts with false and stays hidden until the constructor's updateSystemHeader
    // sets the real text and shows it.
    m_systemSection = new FormSection(SystemVoiceRows::header(false), parent);
    m_systemSection->setObjectName(QStringLiteral("systemVoicesSection"));
    return m_systemSection;
}

void VoicesPage::refreshVoices()
{
    const SystemSpeechEngine& engine = m_context.coordinator.systemSpeech();
    // The list is capped at kFeaturedVoices, 6, and the chosen identifier is passed to
    // VoiceCatalog::featured.
    m_voices = VoiceCatalog::featured(engine, kFeaturedVoices, m_context.settings.voiceIdentifier());
    m_hasNatural = VoiceCatalog::hasNaturalVoice(engine);
    // The featured list may change length, so its rows are deleted and rebuilt; updateSystemRows
    // edits rows in place.
    for (VoiceRow* row : m_systemRows) {
        delete row;
    }
    m_systemRows.clear();
    for (VoiceRow::Values& values : systemRowValues()) {
        auto* row = new VoiceRow(std::move(values), m_context.desktop, m_systemSection);
        row->setObjectName(QStringLiteral("systemVoiceRow"));
        m_systemSection->addRow(row);
        m_systemRows.push_back(row);
    }
    // The download hint's first sentence only: this system has no pane to download voices from.
    m_systemSection->setFooter(m_hasNatural ? QString() : QStringLiteral("These are this computer's basic voices."));
}

void VoicesPage::updateSubtitle()
{
    header()->setSubtitle(SystemVoiceRows::subtitle(m_context.coordinator.lastVoiceUsed()));
}

void VoicesPage::updateNotice()
{
    const auto& notice = m_context.coordinator.voiceNotice();
    m_noticeText->setText(notice.value_or(QString()));
    // With no notice, the whole section is hidden rather than left empty.
    m_notice->setVisible(notice.has_value());
}

void VoicesPage::updatePace()
{
    const ReadingSettings& settings = m_context.settings;
    // The label and the figure are always read from the settings, never from the slider.
    const PacePreset pace = settings.pace();
    const QString label = QString::fromUtf8(sayloft::label(pace));
    m_paceLabel->setText(label);
    const QString figure = SystemVoiceRows::wordsPerMinute(settings.measuredWPM(), pace);
    m_wordsPerMinute->setText(figure);
    m_wordsPerMinute->setVisible(!figure.isEmpty());
    // The spinner shows only while measuring and no figure exists for this pace; once the pace has
    // a figure, the spinner stays hidden even while measuring.
    m_measuring->setVisible(figure.isEmpty() && m_measurer->isMeasuring());
    {
        // Shown from the settings: never written back.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(PageActions::pacePosition(pace));
    }
}

void VoicesPage::updateSystemHeader()
{
    m_systemSection->headerLabel()->setText(
        SystemVoiceRows::header(elevenInUse(m_context.settings, m_context.coordinator)));
    // The header label is shown only after it gets its first real text.
    m_systemSection->headerLabel()->show();
}

std::vector<VoiceRow::Values> VoicesPage::systemRowValues()
{
    std::vector<VoiceRow::Values> result;
    for (const SystemVoiceRows::Row& row :
        SystemVoiceRows::rows(m_voices, m_context.settings.voiceIdentifier(), m_context.coordinator.previewingID())) {
        VoiceRow::Values values;
        values.name = row.name;
        values.detail = row.detail;
        values.badge = row.badge;
        values.selected = row.selected;
        values.enabled = true;
        values.playing = row.playing;
        // Each callback captures the voice ID by value, so it outlives this list.
        values.preview = [this, id = row.id] { PageActions::previewSystemVoice(m_context.coordinator, id); };
        values.select = [this, id = row.id] {
            // Setting the identifier emits voiceIdentifierChanged, which redraws the rows and
            // tells the measurer; applySpeechSettings is then called on the coordinator.
            m_context.settings.setVoiceIdentifier(id);
            m_context.coordinator.applySpeechSettings();
        };
        result.push_back(std::move(values));
    }
    return result;
}

void VoicesPage::updateSystemRows()
{
    std::vector<VoiceRow::Values> values = systemRowValues();
    // Bounded by both sizes, so a list that changed length since the last rebuild updates only the
    // rows present.
    for (std::size_t i = 0; i < values.size() && i < m_systemRows.size(); ++i) {
        m_systemRows[i]->setValues(std::move(values[i]));
    }
}

} // namespace sayloft
