#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sayloft {

class AppCoordinator;
class DesktopSettings;
class ElevenLabsAccountModel;
class GlyphButton;
class ReadingSettings;
class VoiceRow;

// "My voices": the search field, the Narrators toggle and the refresh button over the account's
// voices that pass them, one voice row each. Rows are made once and refilled on every change, so
// a keystroke in the search only updates and hides rows. Main thread; the model, the coordinator
// and the settings outlive it.
class MyVoicesList final : public QWidget
{
public:
    MyVoicesList(ElevenLabsAccountModel& model, AppCoordinator& coordinator, ReadingSettings& settings,
        const DesktopSettings& desktop, QWidget* parent = nullptr);

    // Shows the model's state again.
    void refresh();

    QLineEdit* searchField() const { return m_search; }
    QPushButton* narratorsButton() const { return m_narrators; }
    GlyphButton* refreshButton() const { return m_refresh; }
    // The rows shown now, in order.
    std::vector<VoiceRow*> shownRows() const;
    // Rows made so far (shown or hidden).
    std::size_t rowsMade() const { return m_rows.size(); }

private:
    VoiceRow* row(std::size_t index);

    ElevenLabsAccountModel& m_model;
    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    const DesktopSettings& m_desktop;
    QLineEdit* m_search = nullptr;
    QPushButton* m_narrators = nullptr;
    GlyphButton* m_refresh = nullptr;
    QProgressBar* m_loading = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<VoiceRow*> m_rows;
    std::size_t m_shown = 0;
};

} // namespace sayloft
