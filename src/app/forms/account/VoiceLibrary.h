#pragma once

#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace sayloft {

class AppCoordinator;
class BusySpinner;
class DesktopSettings;
class ElevenLabsAccountModel;
class LibraryRow;
class WarningLine;

// "Voice Library": the search of the service's shared voices (Return or "Search"), the last
// failure, and one row per voice found, in the service's order. Rows are kept and refilled when
// the results change. Main thread; the model and the coordinator outlive it.
class VoiceLibrary final : public QWidget
{
    Q_OBJECT

public:
    VoiceLibrary(ElevenLabsAccountModel& model, AppCoordinator& coordinator, const DesktopSettings& desktop,
        QWidget* parent = nullptr);

    // Shows the model's state again.
    void refresh();

    QLineEdit* searchField() const { return m_search; }
    // The rows shown now, in order.
    std::vector<LibraryRow*> shownRows() const;

private:
    LibraryRow* row(std::size_t index);

    ElevenLabsAccountModel& m_model;
    AppCoordinator& m_coordinator;
    const DesktopSettings& m_desktop;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    BusySpinner* m_busy = nullptr;
    WarningLine* m_error = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<LibraryRow*> m_rows;
};

} // namespace sayloft
