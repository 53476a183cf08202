/*
 * Builds the ElevenLabs account card from the model in three steps (key entry, account rows, voice
 * section), sends every user action to the model's setters or to model->run() for its tasks, and
 * rebuilds the look of every widget in refresh() each time the model announces changed(). The
 * widgets keep no state of their own: refresh() pushes the model's values into them, so it must
 * stay cheap and must be able to run again at any time. The two voice lists get the same model and
 * are refreshed last, after the tab and the visibility they depend on are set.
 */
#include "forms/account/ElevenLabsSection.h"

#include "coordinator/AppCoordinator.h"
#include "forms/account/ElevenLabsAccountModel.h"
#include "forms/account/MyVoicesList.h"
#include "forms/account/VoiceLibrary.h"
#include "ui/CardWidgets.h"
#include "ui/FormSection.h"
#include "ui/Format.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TextStyle.h"
#include "voices/ElevenLabsVoiceLists.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace sayloft {

namespace Lists = ElevenLabsVoiceLists;

namespace {

// The bar counts in thousandths so that small use still moves it: 2,500 of 10,000 characters used
// gives 0.25 × 1000 = 250 steps.
constexpr int kUsageBarSteps = 1000;

// Puts the plain-text title at the left and the value at the far right, with a stretch between
// them. The value widget is reparented to the row by the layout.
QWidget* labelledRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(label, row);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

} // namespace

ElevenLabsSection::ElevenLabsSection(AppCoordinator& coordinator, ReadingSettings& settings, Logger& logger,
    const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_model(new ElevenLabsAccountModel(coordinator, settings, coordinator.elevenClient(), logger, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* account = new FormSection(QStringLiteral("Your own ElevenLabs account (optional)"), this);
    account->setFooter(QStringLiteral(
        "Uses your own ElevenLabs account. While it's on, the text you listen to is sent to ElevenLabs to make the "
        "audio and counts against your characters. Nothing is sent while it's off."));
    buildKeyEntry(account);
    buildAccountRows(account);
    layout->addWidget(account);

    buildVoiceSection(coordinator, settings, desktop);
    layout->addWidget(m_voices);

    // The connection is made before appear() so that any change appear() announces reaches
    // refresh(). refresh() is then called directly so that the widgets are filled even if appear()
    // announces nothing.
    connect(m_model, &ElevenLabsAccountModel::changed, this, &ElevenLabsSection::refresh);
    m_model->appear();
    refresh();
}

ElevenLabsSection::~ElevenLabsSection() = default;

void ElevenLabsSection::buildKeyEntry(FormSection* section)
{
    m_keyEntry = new QWidget(section);
    auto* column = new QVBoxLayout(m_keyEntry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_keyField = new QLineEdit(m_keyEntry);
    // The key is masked, kept from input-method prediction, and has no context menu, so it cannot
    // be shown or copied through the field.
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    m_keyField->setPlaceholderText(QStringLiteral("API key"));
    m_keyField->setAccessibleName(QStringLiteral("API key"));
    m_keyField->setContextMenuPolicy(Qt::NoContextMenu);
    m_connect = new QPushButton(QStringLiteral("Connect"), m_keyEntry);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_keyField, 1);
    line->addWidget(m_connect);
    column->addLayout(line);

    m_keyStatus = new WarningLine(m_keyEntry);
    column->addWidget(m_keyStatus);

    auto* link = new LinkButton(QStringLiteral("Get an API key on ") + QString::fromLatin1(kDomain), m_keyEntry);
    column->addWidget(link);
    section->addRow(m_keyEntry);

    // textEdited fires only on the user's edits, not on the setText() in refresh(), so clearing
    // the field after a save does not feed back into the model.
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setKeyField(text); });
    // Return and "Connect" share one action, which runs saveKey() as a task tied to the model.
    auto save = [this] { m_model->run(m_model->saveKey()); };
    connect(m_keyField, &QLineEdit::returnPressed, this, save);
    connect(m_connect, &QPushButton::clicked, this, save);
    connect(link, &QPushButton::clicked, this, [] {
        const QUrl page(QString::fromLatin1(kKeysPage));
        // Only a URL that parses is handed to the desktop to open.
        if (page.isValid()) {
            QDesktopServices::openUrl(page);
        }
    });
}

void ElevenLabsSection::buildAccountRows(FormSection* section)
{
    m_switchRow = new QWidget(section);
    auto* switchColumn = new QVBoxLayout(m_switchRow);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(2);
    m_switch = new Switch(QString(), m_switchRow);
    m_switch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // the track at the row's end
    m_switchSubtitle = captionLabel(QString(), true, m_switchRow);
    switchColumn->addWidget(m_switch);
    switchColumn->addWidget(m_switchSubtitle);
    section->addRow(m_switchRow);
    // clicked fires only on the user's click, so the setChecked() in refresh() does not send the
    // setting back to the model.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { m_model->setElevenEnabled(on); });

    m_status = new WarningLine(section);
    section->addRow(m_status);

    m_quality = new SegmentedControl({ QStringLiteral("Fast"), QStringLiteral("Most natural") });
    m_quality->setAccessibleName(QStringLiteral("Quality"));
    m_qualityRow = labelledRow(QStringLiteral("Quality"), m_quality, section);
    section->addRow(m_qualityRow);
    connect(m_quality, &SegmentedControl::activated, this, [this](int index) { m_model->setModelSegment(index); });

    // This widget has no parent here; labelledRow() adopts it into the usage row.
    auto* usage = new QWidget;
    auto* usageLine = new QHBoxLayout(usage);
    usageLine->setContentsMargins(0, 0, 0, 0);
    usageLine->setSpacing(10);
    m_usageBar = new QProgressBar(usage);
    m_usageBar->setFixedWidth(kUsageBarWidth);
    m_usageBar->setFixedHeight(6);
    m_usageBar->setTextVisible(false);
    m_usageBar->setRange(0, kUsageBarSteps);
    m_usageBar->setAccessibleName(QStringLiteral("Characters used this month"));
    m_charactersLeft = new QLabel(usage);
    m_charactersLeft->setTextFormat(Qt::PlainText);
    m_charactersLeft->setFont(TextStyles::font(TextStyle::Body));
    usageLine->addWidget(m_usageBar);
    usageLine->addWidget(m_charactersLeft);
    m_usageRow = labelledRow(QStringLiteral("Characters left this month"), usage, section);
    section->addRow(m_usageRow);

    m_removeRow = new QWidget(section);
    auto* removeLine = new QHBoxLayout(m_removeRow);
    removeLine->setContentsMargins(0, 0, 0, 0);
    m_remove = new LinkButton(QStringLiteral("Remove key"), m_removeRow);
    removeLine->addWidget(m_remove);
    removeLine->addStretch(1);
    section->addRow(m_removeRow);
    connect(m_remove, &QPushButton::clicked, this, [this] { m_model->removeKey(); });
}

void ElevenLabsSection::buildVoiceSection(
    AppCoordinator& coordinator, ReadingSettings& settings, const DesktopSettings& desktop)
{
    m_voices = new FormSection(QStringLiteral("ElevenLabs voices"), this);
    m_show = new SegmentedControl({ QStringLiteral("My voices"), QStringLiteral("Voice Library") });
    m_show->setAccessibleName(QStringLiteral("Show"));
    m_voices->addRow(labelledRow(QStringLiteral("Show"), m_show, m_voices));

    m_lists = new QStackedWidget(m_voices);
    // Both lists are created without a parent, and the stack takes them when they are added. Index
    // 0 is "My voices" and index 1 is the library, matching the tabs of the "Show" control.
    m_myVoices = new MyVoicesList(*m_model, coordinator, settings, desktop);
    m_library = new VoiceLibrary(*m_model, coordinator, desktop);
    m_lists->addWidget(m_myVoices);
    m_lists->addWidget(m_library);
    m_voices->addRow(m_lists);
    connect(m_show, &SegmentedControl::activated, this, [this](int index) { m_model->setTab(index); });
}

// Runs on every changed(), so each step sets its widget's whole state from the model and works the
// same whether anything changed or not.
void ElevenLabsSection::refresh()
{
    const ElevenLabsAccountModel& model = *m_model;
    const bool connected = model.hasKey();

    m_keyEntry->setVisible(!connected);
    // The text is set only when it differs, which keeps the cursor and undo history from being
    // reset while the user types.
    if (m_keyField->text() != model.keyField()) {
        m_keyField->setText(model.keyField());
    }
    m_connect->setEnabled(model.canConnect());
    // The keyring's refusal is shown here too: without it a refused key would leave no trace.
    m_keyStatus->setMessage(model.keyEntryStatus().value_or(QString()));

    // These rows show only with a key. The status and usage rows are handled below: the status
    // gets an empty message, and usage also needs the subscription to be known.
    for (QWidget* row : { m_switchRow, m_qualityRow, m_removeRow }) {
        row->setVisible(connected);
    }
    m_switch->setText(model.switchTitle());
    m_switch->setAccessibleName(model.switchTitle());
    m_switch->setEnabled(model.switchEnabled());
    m_switch->setChecked(model.elevenEnabled());
    m_switchSubtitle->setText(model.switchSubtitle());
    m_status->setMessage(connected ? model.statusLine().value_or(QString()) : QString());
    m_quality->setCurrentIndex(model.modelSegment());

    const auto& usage = model.usage();
    m_usageRow->setVisible(connected && usage.has_value());
    if (usage) {
        const std::int64_t maximum = Lists::usageBarMaximum(*usage);
        // The clamp keeps the value inside 0..maximum when the count is negative or over the plan.
        // For example, a count of 12,000 with a maximum of 10,000 shows a full bar of 1000 steps.
        const std::int64_t used = std::clamp<std::int64_t>(usage->character_count, 0, maximum);
        m_usageBar->setValue(
            static_cast<int>(static_cast<double>(used) / static_cast<double>(maximum) * kUsageBarSteps));
        // The number is grouped by the user's locale, for example "7,500" in English.
        m_charactersLeft->setText(Format::grouped(Lists::charactersLeft(*usage), QLocale()));
    }

    m_voices->setVisible(connected);
    m_show->setCurrentIndex(model.tab());
    // The page is switched only when it differs from the tab, so a refresh does not re-trigger the
    // stack's page change.
    if (m_lists->currentIndex() != model.tab()) {
        m_lists->setCurrentIndex(model.tab());
    }
    // The stack is as tall as the list it shows, not as the taller of the two.
    for (int i = 0; i < m_lists->count(); ++i) {
        m_lists->widget(i)->setSizePolicy(
            QSizePolicy::Preferred, i == model.tab() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // The stack is resized after the size policies change so that its height follows the page now
    // shown.
    m_lists->adjustSize();
    // The footer appears only on the free plan and is cleared otherwise.
    m_voices->setFooter(model.isFree()
            ? QStringLiteral("On the free plan, ElevenLabs only allows its own stock voices in apps. "
                             "Voice Library voices play as free previews but need a paid plan to read "
                             "with.")
            : QString());
    // The lists are refreshed last, after the tab and the visibility they depend on are set.
    m_myVoices->refresh();
    m_library->refresh();
}

} // namespace sayloft
