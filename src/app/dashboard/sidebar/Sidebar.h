#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace sayloft {

struct DashboardContext;
class AccessibilityPermission;
class NowReadingCard;
class SidebarNavigation;

// The dashboard's dark left column, top to bottom: the program's name, the now-reading card, the
// five page rows, then at the foot the quick voice, a hairline, the today strip and, while
// accessibility is off, a warning that opens the setup guide. It sits in the frame's 244-wide
// forced-dark slot and is dark in both appearances. Its parts redraw on the signals of what they
// show. The accessibility check reads the permission's last known flag (kept current by the bus's
// change notices, never a blocking question) at every repaint and whenever what the sidebar
// observes changes, and asks the bus afresh when the sidebar is shown and once a second while it
// is, so a flag turned on or off elsewhere shows without waiting for another change.
// Built once with the dashboard view; main thread.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    explicit Sidebar(const DashboardContext& context, QWidget* parent = nullptr);

    NowReadingCard* card() const { return m_card; }
    SidebarNavigation* navigation() const { return m_navigation; }
    QAbstractButton* setupWarning() const { return m_warning; }

    // Shows or hides the setup warning for the permission's last known flag.
    void refreshWarning();
    // One tick of the trust poll: asks the bus again (answered later) and shows the flag as known.
    void pollTrust();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    AccessibilityPermission& m_permission;
    std::function<void()> m_openSetup;
    NowReadingCard* m_card = nullptr;
    SidebarNavigation* m_navigation = nullptr;
    QAbstractButton* m_warning = nullptr;
    QWidget* m_warningSlot = nullptr;
    QTimer m_trustPoll;
};

} // namespace sayloft
