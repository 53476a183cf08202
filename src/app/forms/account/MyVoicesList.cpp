/*
 * Shows the account's voices as VoiceRow widgets, one per voice, kept in the order of
 * sortedVoices(). The search field and the Narrators toggle only tell the model, which works out
 * shownVoices(). refresh() then works in three steps: rebuildRows() changes the number of rows
 * when the voice list was replaced; fillRows() sets their values when the voices, the plan, the
 * chosen voice or the playing preview changed; and showFiltered() only flips the visibility of
 * rows. A new filter never creates or refills a row.
 */
#include "forms/account/MyVoicesList.h"

#include "coordinator/AppCoordinator.h"
#include "forms/account/ElevenLabsAccountModel.h"
#include "settings/ReadingSettings.h"
#include "ui/CardWidgets.h"
#include "ui/ThemedLabel.h"
#include "voices/ElevenLabsVoiceLists.h"
#include "voices/PreviewAddress.h"
#include "voices/VoiceRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace Lists = ElevenLabsVoiceLists;

MyVoicesList::MyVoicesList(ElevenLabsAccountModel& model, AppCoordinator& coordinator, ReadingSettings& settings,
    const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_desktop(desktop)
    , m_search(new QLineEdit(this))
    , m_narrators(new QPushButton(QStringLiteral("Narrators"), this))
    , m_refresh(makeGlyphButton("arrow.clockwise", 15, 22, ThemeColor::CoralText, QStringLiteral("Refresh your voices"),
          QStringLiteral("Refresh voices"), this))
    , m_loading(new BusySpinner(14, this))
    , m_empty(captionLabel(QStringLiteral("No matching voices in your account."), true, this))
{
    m_search->setPlaceholderText(QStringLiteral("Search by name, accent or style"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_narrators->setCheckable(true);
    m_loading->setAccessibleName(QStringLiteral("Loading voices"));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_narrators);
    searchRow->addWidget(m_refresh);

    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(searchRow);
    layout->addWidget(m_loading, 0, Qt::AlignLeft);
    layout->addWidget(m_empty);
    layout->addWidget(m_rowsBox);

    // refresh() sets this text only when it differs, so any echo through this signal carries the
    // model's own search back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_model.setSearch(text); });
    connect(m_narrators, &QPushButton::toggled, this, [this](bool on) { m_model.setNarratorsOnly(on); });
    // A manual reload, run as a task tied to the model.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model.run(m_model.load()); });
    refresh();
}

void MyVoicesList::refresh()
{
    if (m_search->text() != m_model.search()) {
        m_search->setText(m_model.search());
    }
    if (m_narrators->isChecked() != m_model.narratorsOnly()) {
        m_narrators->setChecked(m_model.narratorsOnly());
    }
    // The spinner shows only while a load runs with no voices yet. A reload over existing voices
    // keeps the list on screen.
    const bool firstLoad = m_model.loading() && m_model.voices().empty();
    m_loading->setVisible(firstLoad);
    m_empty->setVisible(!firstLoad && m_model.shownVoices().empty());

    // Row i shows voice m_voiceOf[i]. The rows are rebuilt when the list was replaced or the
    // counts differ.
    if (m_generation != m_model.voicesGeneration() || m_rows.size() != m_model.voices().size()) {
        rebuildRows();
    }
    fillRows();
    showFiltered();
}

void MyVoicesList::rebuildRows()
{
    m_generation = m_model.voicesGeneration();
    m_voiceOf = m_model.sortedVoices();
    // Existing rows are reused and only the count is adjusted. For example, going from 12 rows to
    // 9 voices deletes the last 3. New rows start hidden so that showFiltered() decides whether
    // they appear.
    while (m_rows.size() < m_voiceOf.size()) {
        auto* made = new VoiceRow(VoiceRow::Values {}, m_desktop, m_rowsBox);
        made->setVisible(false);
        m_rowsLayout->addWidget(made);
        m_rows.push_back(made);
    }
    while (m_rows.size() > m_voiceOf.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    // Clearing the cache makes the next fillRows() fill every row, including reused ones that
    // still show old voices.
    m_filledFor.reset();
}

void MyVoicesList::fillRows()
{
    const bool isFree = m_model.isFree();
    const auto& chosen = m_settings.elevenVoiceID();
    const auto& previewing = m_coordinator.previewingID();
    // What the values depend on besides the voices themselves.
    FillState state { m_generation, isFree, chosen, previewing };
    // Typing in the search field changes none of these values, so the rows are not filled again.
    if (m_filledFor == state) {
        return;
    }
    m_filledFor = std::move(state);

    const auto& voices = m_model.voices();
    ElevenLabsAccountModel* model = &m_model;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ElevenLabsVoice& voice = voices[m_voiceOf[i]];
        const Lists::AccountRow fixed = Lists::accountRow(voice, isFree);
        VoiceRow::Values values;
        values.name = fixed.name;
        values.detail = fixed.detail;
        values.badge = fixed.badge;
        values.enabled = fixed.enabled;
        // The stored setting is a std::string, so it is converted before it is compared with the
        // voice's ID.
        values.selected = chosen && QString::fromStdString(*chosen) == voice.voice_id;
        values.playing = previewing && *previewing == voice.voice_id;
        // The actions copy what they captured before acting: what they do refreshes this list, which
        // may replace the row's actions, and with them the captures, while they still run.
        if (previewAddress(voice.preview_url)) {
            values.preview = [model, address = voice.preview_url, id = voice.voice_id] {
                const std::optional<QString> url = address;
                const QString voiceID = id;
                model->preview(url, voiceID);
            };
        }
        // The voice is looked up again when chosen: the list may have been reloaded since.
        values.select = [model, id = voice.voice_id] {
            const QString voiceID = id;
            for (const ElevenLabsVoice& current : model->voices()) {
                if (current.voice_id == voiceID) {
                    model->choose(current);
                    return;
                }
            }
        };
        m_rows[i]->setValues(std::move(values));
    }
}

void MyVoicesList::showFiltered()
{
    // One flag per voice position, true for each voice the model lists in shownVoices().
    std::vector<bool> shown(m_model.voices().size(), false);
    for (std::size_t at : m_model.shownVoices()) {
        shown[at] = true;
    }
    std::vector<std::size_t> flips;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // A row needs a change when its hidden state equals whether it should show. For example, a
        // hidden row for a shown voice gives true == true.
        if (m_rows[i]->isHidden() == shown[m_voiceOf[i]]) {
            flips.push_back(i);
        }
    }
    if (flips.empty()) {
        return;
    }
    // Showing a row lays its box out at once; with the box's layout switched off the rows change
    // for one layout at the end.
    m_rowsLayout->setEnabled(false);
    for (std::size_t i : flips) {
        m_rows[i]->setVisible(shown[m_voiceOf[i]]);
    }
    m_rowsLayout->setEnabled(true);
    m_rowsLayout->activate();
}

// The visible rows, in list order.
std::vector<VoiceRow*> MyVoicesList::shownRows() const
{
    std::vector<VoiceRow*> rows;
    for (VoiceRow* row : m_rows) {
        if (!row->isHidden()) {
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace sayloft
