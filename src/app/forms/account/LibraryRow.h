#pragma once

#include "voices/ElevenLabsVoiceLists.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QStackedWidget;

namespace sayloft {

class DesktopSettings;
class ElidedLabel;
class BusySpinner;
class PlayingBars;

// One voice of the voice library: its short name over its described labels, how many users added
// it, its sample (the playing mark while it plays) and, at the end, what can be done with it:
// "Added", progress while it is being added, "Paid plan" or the "Add" button. Every text comes
// from other users and is shown as plain text. The list that owns it sets its values again on
// every change and hears previewRequested() and addRequested(). Main thread.
class LibraryRow final : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        QString name; // the short name
        QString fullName; // for the sample button's tooltip and accessible name
        QString detail;
        std::optional<QString> users; // "1.2K users"; none below 1
        bool playing = false;
        bool canPreview = false;
        ElevenLabsVoiceLists::LibraryState state = ElevenLabsVoiceLists::LibraryState::Add;
    };

    static constexpr int kSpacing = 10;

    LibraryRow(const DesktopSettings& desktop, QWidget* parent = nullptr);

    void setValues(const Values& values);

    // The parts a test or an accessibility client looks at.
    const ElidedLabel* nameLabel() const { return m_name; }
    const QLabel* usersLabel() const { return m_users; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* sampleButton() const { return m_sample; }
    ElevenLabsVoiceLists::LibraryState state() const { return m_state; }

signals:
    void previewRequested();
    void addRequested();

private:
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_detail = nullptr;
    QLabel* m_users = nullptr;
    QStackedWidget* m_trailing = nullptr; // nothing, the sample button, the playing mark
    QToolButton* m_sample = nullptr;
    PlayingBars* m_bars = nullptr;
    QStackedWidget* m_stateSlot = nullptr; // "Added", progress, "Paid plan", "Add"
    QLabel* m_stateText = nullptr;
    BusySpinner* m_progress = nullptr;
    QPushButton* m_add = nullptr;
    ElevenLabsVoiceLists::LibraryState m_state = ElevenLabsVoiceLists::LibraryState::Add;
};

// The users count of a library voice, compact in the locale ("41K users"); none below 1.
std::optional<QString> libraryUsers(const std::optional<std::int64_t>& count, const QLocale& locale);

} // namespace sayloft
