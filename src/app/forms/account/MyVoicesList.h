#pragma once

#include <QWidget>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sayloft {

class AppCoordinator;
class DesktopSettings;
class ElevenLabsAccountModel;
class BusySpinner;
class ReadingSettings;
class VoiceRow;

// "My voices": the search field, the Narrators toggle and the refresh button over the account's
// voices that pass them, one voice row each. There is one row per account voice, in the list's
// order, made when the account's voices arrive; the filters keep that order, so a keystroke only
// shows and hides rows, and rows are refilled only when the choice, the playing sample or the plan
// changes. Main thread; the model, the coordinator and the settings outlive it.
class MyVoicesList final : public QWidget
{
    Q_OBJECT

public:
    MyVoicesList(ElevenLabsAccountModel& model, AppCoordinator& coordinator, ReadingSettings& settings,
        const DesktopSettings& desktop, QWidget* parent = nullptr);

    // Shows the model's state again.
    void refresh();

    QLineEdit* searchField() const { return m_search; }
    QPushButton* narratorsButton() const { return m_narrators; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The rows shown now, in order.
    std::vector<VoiceRow*> shownRows() const;
    // Rows made so far (shown or hidden).
    std::size_t rowsMade() const { return m_rows.size(); }

private:
    void rebuildRows();
    void fillRows();
    void showFiltered();

    ElevenLabsAccountModel& m_model;
    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    const DesktopSettings& m_desktop;
    QLineEdit* m_search = nullptr;
    QPushButton* m_narrators = nullptr;
    QToolButton* m_refresh = nullptr;
    BusySpinner* m_loading = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<VoiceRow*> m_rows; // in the list's order
    std::vector<std::size_t> m_voiceOf; // the position in the model's voices of each row
    std::uint64_t m_generation = 0; // of the voices the rows were made for
    struct FillState
    {
        std::uint64_t generation = 0;
        bool isFree = false;
        std::optional<std::string> chosen;
        std::optional<QString> previewing;
        bool operator==(const FillState&) const = default;
    };
    std::optional<FillState> m_filledFor; // what the rows' values were last filled from
};

} // namespace sayloft
