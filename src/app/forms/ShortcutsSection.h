#pragma once

#include "HotkeyCombo.h"
#include "forms/SettingsSections.h"

#include <QWidget>

#include <utility>
#include <vector>

class QLabel;

namespace sayloft {

class HotkeyPicker;
class Switch;

// The settings form's "Shortcuts" section: the five shortcut pickers, "Start speaking instantly"
// and the coordinator's clash line. A real change of a shortcut (never showing the page, never
// re-picking the row already chosen) registers the hot keys again, once; a real change of instant
// start goes into the reading key's gesture. Main thread; owned by the form.
class ShortcutsSection final : public QWidget
{
    Q_OBJECT

public:
    ShortcutsSection(const SettingsServices& services, QWidget* parent = nullptr);

private:
    void showProblem();
    // The caption under the reading key, and in a Wayland session the desktop's shortcuts and the
    // way to set up a key, as a reading starts now.
    void showReadingKey();

    SettingsServices m_services;
    Switch* m_instant;
    bool m_instantStart;
    QWidget* m_problemRow;
    QLabel* m_problemText;
    QLabel* m_keyCaption = nullptr;
    QLabel* m_instantCaption = nullptr;
    // Each picker with the shortcut it picks, shown unused where nothing in this session takes it.
    std::vector<std::pair<HotkeySlot, HotkeyPicker*>> m_pickers;
    QLabel* m_shortcutStates = nullptr; // Wayland only
    QWidget* m_setupRow = nullptr; // Wayland only
};

} // namespace sayloft
