#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace sayloft {

// Whether an XEmbed system tray (a panel's notification area, such as tint2's) runs on the X
// display: it owns the _NET_SYSTEM_TRAY_S<screen> selection. Watches the application's own X
// connection for a tray that starts (its MANAGER announcement) or may have gone (a window
// destroyed) and says `changed` then, so the caller asks again. Without X11 (the offscreen or
// Wayland platform) no tray is present and nothing changes. Main thread.
class X11TrayManager : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11TrayManager(QObject* parent = nullptr);
    ~X11TrayManager() override;

    bool isPresent() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    std::uint32_t m_selection = 0; // the selection atom; 0 without X11
    std::uint32_t m_manager = 0; // the MANAGER atom
    bool m_queued = false;
};

} // namespace sayloft
