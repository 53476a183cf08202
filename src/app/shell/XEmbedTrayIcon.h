#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

namespace sayloft {

// The tray icon as a window of our own, docked in the XEmbed system tray (the owner of the
// screen's _NET_SYSTEM_TRAY_S0 selection). Used where Qt would not dock its own tray icon: Qt
// settles once per process on offering its icon to a StatusNotifierItem watcher, and a watcher
// that claims a host it does not have would then leave the user no icon at all. It draws the
// icon at the size the tray gives it, on the tray's own background, shows the tooltip, and says
// `activated` with the pointer's place on a left or right click. One docking per object: when
// the tray goes or another takes its place (dockedInCurrentTray() false), the owner makes a new
// one. The window shows once the tray has taken it in, never on its own at the screen's corner.
// Without X11 or a tray, dock() fails and nothing shows. Main thread.
class XEmbedTrayIcon : public QWidget
{
    Q_OBJECT

public:
    XEmbedTrayIcon();
    ~XEmbedTrayIcon() override;

    void setIcon(const QIcon& icon);
    // Asks the current tray to embed the window, which shows once the tray has taken it; false when
    // there is no tray or the request could not be sent.
    bool dock();
    // Whether the tray it was docked in still owns the selection.
    bool dockedInCurrentTray() const;

signals:
    void activated(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t currentTray() const;
    // Where the tray draws no transparent icons: the window's background is the tray's own
    // (ParentRelative), captured once the window has its place and size.
    void takeBackground();

    QIcon m_icon;
    std::uint32_t m_selection = 0;
    std::uint32_t m_tray = 0; // the selection owner it was docked in; 0 before that
    std::uint32_t m_xembed = 0; // the embedding protocol's message type
    bool m_translucent = false;
    QPixmap m_background;
};

} // namespace sayloft
