/*
 * Builds the "Voice Library" panel: a search field, a Search button, a busy spinner and a warning
 * line above a column of LibraryRow widgets. Typing stores the text in the model's library search,
 * and Return or the button runs the model's searchLibrary task. refresh() copies the model's state
 * into the widgets, so that row i shows the model's library voice i. Rows are made on demand by
 * row() and are never destroyed, and rows beyond the current results are hidden. A row's preview
 * and add clicks find their voice by its position at the moment of the click.
 */
#include "forms/account/VoiceLibrary.h"

#include "coordinator/AppCoordinator.h"
#include "forms/account/ElevenLabsAccountModel.h"
#include "forms/account/LibraryRow.h"
#include "ui/CardWidgets.h"
#include "ui/ThemedLabel.h"
#include "voices/ElevenLabsVoiceLists.h"
#include "voices/PreviewAddress.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

namespace Lists = ElevenLabsVoiceLists;

VoiceLibrary::VoiceLibrary(
    ElevenLabsAccountModel& model, AppCoordinator& coordinator, const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_coordinator(coordinator)
    , m_desktop(desktop)
    , m_search(new QLineEdit(this))
    , m_searchButton(new QPushButton(QStringLiteral("Search"), this))
    , m_busy(new BusySpinner(14, this))
    , m_error(new WarningLine(this))
{
    m_search->setPlaceholderText(QStringLiteral("For example: deep narrator"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_busy->setAccessibleName(QStringLiteral("Searching"));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_busy);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(searchRow);
    layout->addWidget(m_error);
    layout->addLayout(m_rowsLayout);

    // textEdited fires only for the user's own edits, not for setText, so refresh() writing the
    // model's text back into the field does not call setLibrarySearch again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setLibrarySearch(text); });
    auto search = [this] { m_model.run(m_model.searchLibrary()); };
    connect(m_search, &QLineEdit::returnPressed, this, search);
    connect(m_searchButton, &QPushButton::clicked, this, search);
    // Called last, once every widget exists, so the panel shows the model's state from the start.
    refresh();
}

LibraryRow* VoiceLibrary::row(std::size_t index)
{
    // Rows are appended in order, so each new row's position in m_rows is also the library index
    // it captures as `at`.
    while (m_rows.size() <= index) {
        auto* made = new LibraryRow(m_desktop, this);
        const std::size_t at = m_rows.size();
        // The row's voice is looked up when it is clicked: the results may have changed since.
        connect(made, &LibraryRow::previewRequested, this, [this, at] {
            // If the results have shrunk since the row was made, a click on that row does nothing.
            if (at < m_model.library().size()) {
                const auto& voice = m_model.library()[at];
                m_model.preview(voice.preview_url, voice.voice_id);
            }
        });
        connect(made, &LibraryRow::addRequested, this, [this, at] {
            if (at < m_model.library().size()) {
                m_model.run(m_model.add(m_model.library()[at]));
            }
        });
        m_rowsLayout->addWidget(made);
        m_rows.push_back(made);
    }
    return m_rows[index];
}

void VoiceLibrary::refresh()
{
    // The text is set only when it differs, so a refresh that runs while the user types leaves the
    // field alone.
    if (m_search->text() != m_model.librarySearch()) {
        m_search->setText(m_model.librarySearch());
    }
    m_busy->setVisible(m_model.librarySearching());
    m_error->setMessage(m_model.libraryError().value_or(QString()));

    const auto& library = m_model.library();
    const QLocale locale;
    const bool isFree = m_model.isFree();
    const auto& previewing = m_coordinator.previewingID();
    for (std::size_t i = 0; i < library.size(); ++i) {
        const auto& voice = library[i];
        LibraryRow::Values values;
        values.name = Lists::shortName(voice.name);
        values.fullName = voice.name;
        values.detail = Lists::libraryDetail(voice);
        values.users = libraryUsers(voice.cloned_by_count, locale);
        // A row plays when the coordinator's previewing id equals this voice's id; with no preview
        // running, no row plays.
        values.playing = previewing && *previewing == voice.voice_id;
        // A preview is offered only when previewAddress accepts the voice's preview URL.
        values.canPreview = previewAddress(voice.preview_url).has_value();
        values.state = Lists::libraryState(voice, m_model.voices(), m_model.adding(), isFree);
        LibraryRow* shown = row(i);
        shown->setValues(values);
        shown->setVisible(true);
    }
    // Rows past the results are hidden rather than deleted, so a later and longer result can reuse
    // them.
    for (std::size_t i = library.size(); i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(false);
    }
}

// Rows are made only in refresh(), so after the model changes and before the next refresh the
// library size and m_rows.size() can differ; taking the smaller of the two keeps the slice within
// both.
std::vector<LibraryRow*> VoiceLibrary::shownRows() const
{
    const std::size_t count = std::min(m_rows.size(), m_model.library().size());
    return std::vector<LibraryRow*>(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace sayloft
