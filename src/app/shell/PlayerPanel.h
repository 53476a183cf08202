#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QWidget>

#include "shell/PanelContent.h"

class QLabel;
class QToolButton;

namespace sayloft {

class AppCoordinator;
class ReadingSettings;

// The small floating panel that shows what the reader is doing, with previous, pause or resume,
// next and stop buttons. It floats above other windows on every desktop, stays out of the taskbar,
// never takes the keyboard and never activates the program, so the user keeps working in the
// application being read. Dragged by its background; every show puts it back in the corner. Its
// content follows the coordinator and the settings on each change. Main thread; one per run, owned
// by the application delegate, which decides when it shows.
class PlayerPanel : public QWidget
{
    Q_OBJECT

public:
    // The orange of a failure's glyph.
    static constexpr QRgb kWarningColor = 0xFF9500;

    PlayerPanel(AppCoordinator& coordinator, ReadingSettings& settings);

    // Places the panel near the top right of the pointer's screen (else the primary screen; with no
    // screen it stays hidden) and shows it without activating the program.
    void showNearTopRight();
    const PanelContent& content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    QToolButton* makeButton(const QString& objectName);

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    PanelContent m_content;
    bool m_translucent = false;
    QLabel* m_symbol;
    QLabel* m_firstLine;
    QLabel* m_secondLine;
    QToolButton* m_previous;
    QToolButton* m_pause;
    QToolButton* m_next;
    QToolButton* m_stop;
};

} // namespace sayloft
