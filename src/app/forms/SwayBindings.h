#pragma once

#include "ui/Theme.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace sayloft {

// sway's two binding lines for the reading key, shown as they go into its config (the program's
// full path in them), with a button that copies both to the clipboard. Shown in the setup guide and
// the settings on sway. Main thread; owned by its form.
class SwayBindings final : public QWidget
{
    Q_OBJECT

public:
    // `textColor` suits the background it is shown on.
    explicit SwayBindings(
        const QString& lines, ThemeColor textColor = ThemeColor::TextSecondary, QWidget* parent = nullptr);

    QString lines() const;
    void setLines(const QString& lines);
    // Puts the lines on the clipboard, as the button does, and says so on the button.
    void copy();

private:
    QLabel* m_lines;
    QPushButton* m_copy;
};

} // namespace sayloft
