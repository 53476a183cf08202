#pragma once

#include "capture/WindowCapture.h"

#include <QTimer>

namespace sayloft {

class ScreenCastSession;
class ShownWindows;

// Screen images and the pointer in a Wayland session through a screen-cast stream: the pointer is
// the one the stream reports, and the pseudo-window kScreenWindow is the whole monitor, cut from
// the stream's newest frame. Every other question (the X server's windows, their frames and images)
// goes to `windows`. Asking for the pointer or the monitor's image opens the stream; a minute
// without either closes it. Calls may come from any thread; the idle timer lives on the thread that
// made this object, which needs an event loop. Owned by the application's composition root.
class ScreenCastCapture final : public WindowCapture
{
public:
    // The number of the pseudo-window that is the whole monitor: no X server gives a window this
    // number (its resource ids have 29 bits).
    static constexpr std::uint32_t kScreenWindow = 0xFFFFFFFFu;

    // All must outlive this object. `shown`: the compositor's windows, where it tells them (may be null).
    ScreenCastCapture(WindowCapture& windows, ScreenCastSession& session, ShownWindows* shown = nullptr);
    ~ScreenCastCapture() override;

    std::vector<WindowListEntry> windowList() override;
    // The stream's pointer; nothing when the stream cannot be opened or the pointer is elsewhere.
    // The compositor's windows are asked first (ShownWindows::askAhead), for the window under it.
    std::optional<ScreenPoint> pointerLocation() override;
    bool isPointerOnActiveWindow() override;
    bool hasCapturePermission() override { return true; }
    // The stream's monitor (while open, with a picture) ahead of the X server's screens.
    std::vector<DisplayInfo> displays() override;
    std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) override;
    std::optional<double> titleBarInset(std::uint32_t window) override;
    std::optional<WindowListEntry> shownWindowAt(ScreenPoint point) override;
    std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight) override;

    // The consent dialogs of both the stream's opening and the windows' captures.
    void setConsentObserver(ConsentObserver observer) override;
    // A grant the desktop restores is kept in the settings.
    bool isConsentKept() const override;
    // Ends the stream's opening that waits for the user, and the windows' waiting captures.
    void cancelWaitingCaptures() override;

    // The monitor in global points: the stream's, opened for it when closed; nothing when it cannot be.
    std::optional<ScreenRect> screenArea();
    // Whether the stream is open now, so that the pointer and the monitor's image come without
    // waiting for the desktop or the user. Never waits.
    bool isStreamOpen() const;

private:
    void armIdleTimer();

    WindowCapture& m_windows;
    ScreenCastSession& m_session;
    ShownWindows* m_shown;
    QTimer m_idleTimer;
};

} // namespace sayloft
