#pragma once

#include "ui/Theme.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace sayloft {

class CustomShortcuts;
class KeyNames;
class ReadingSettings;
struct HotkeyCombo;

// "Set up the key": where the desktop gives Sayloft no shortcut of its own but keeps custom
// shortcuts (GNOME before its shortcuts portal), one click adds a shortcut named "Sayloft: read"
// that runs the read command on the read shortcut's key, and another removes it; the line says
// which key it holds. Nothing is written before the user's click. Shown in the setup guide and the
// settings. Main thread; owned by its form.
class ReadingKeySetup final : public QWidget
{
    Q_OBJECT

public:
    // `shortcuts`, `keyNames` and `settings` must outlive this widget; `readCommand` is the command
    // line the shortcut runs, with the program's full path.
    // `textColor` suits the background it is shown on.
    ReadingKeySetup(CustomShortcuts& shortcuts, KeyNames& keyNames, ReadingSettings& settings, QString readCommand,
        ThemeColor textColor = ThemeColor::TextSecondary, QWidget* parent = nullptr);

    // The key a new shortcut is given: the read shortcut's combination in GNOME's accelerator
    // syntax, its key named as the current layout names it; empty where that syntax cannot say it.
    static QString bindingFor(const HotkeyCombo& combo, const KeyNames& keyNames);

private:
    void setUp();
    void remove();
    void showState(const QString& problem = {});

    CustomShortcuts& m_shortcuts;
    KeyNames& m_keyNames;
    ReadingSettings& m_settings;
    QString m_readCommand;
    QLabel* m_status;
    QPushButton* m_button;
};

} // namespace sayloft
