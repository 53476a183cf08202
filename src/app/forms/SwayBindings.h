#pragma once

#include "ui/Theme.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace sayloft {

class KeyNames;
class ReadingSettings;

// sway's two binding lines for the reading key, shown as they go into its config (the program's
// full path in them), with a button that copies both to the clipboard. The lines name the reading
// key as the current layout has it and follow a change of the key or the layout. Shown in the setup
// guide and the settings on sway. Main thread; owned by its form.
class SwayBindings final : public QWidget
{
    Q_OBJECT

public:
    // `names` and `settings` must outlive the widget; `programPath` empty: "sayloft". `textColor`
    // suits the background it is shown on.
    SwayBindings(const KeyNames& names, const ReadingSettings& settings, const QString& programPath,
        ThemeColor textColor = ThemeColor::TextSecondary, QWidget* parent = nullptr);

    // Puts the lines on the clipboard, as the button does, and says so on the button.
    void copy();

private:
    void showLines();

    const KeyNames& m_names;
    const ReadingSettings& m_settings;
    QString m_programPath;
    QLabel* m_lines;
    QPushButton* m_copy;
};

} // namespace sayloft
