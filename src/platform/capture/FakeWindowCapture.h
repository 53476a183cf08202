#pragma once

#include "capture/ConsentRelay.h"
#include "capture/WindowCapture.h"

#include <map>
#include <mutex>

namespace sayloft {

// Test double: a scripted window list, pointer and displays, and an image per window that
// captures are cut from. Records every capture request. Thread-safe.
class FakeWindowCapture final : public WindowCapture
{
public:
    struct CaptureCall
    {
        std::uint32_t window = 0;
        ScreenRect area;
        int pixelWidth = 0;
        int pixelHeight = 0;
        bool operator==(const CaptureCall&) const = default;
    };

    FakeWindowCapture(); // one 1920 × 1080 display at scale 1, no windows, pointer at (0, 0)

    // Front to back. A window's frame is its bounds until changed with setFrame.
    void setWindows(std::vector<WindowListEntry> windows);
    // The whole content of a window: the image shows its frame (at the display's scale).
    void setWindowImage(std::uint32_t window, RgbaImage image);
    // The frame the capture side reports; nothing makes the window gone (as if it had closed).
    void setFrame(std::uint32_t window, std::optional<ScreenRect> frame);
    // Where the window's image shows a title bar it draws itself; nothing (the default) for none.
    void setTitleBarInset(std::uint32_t window, std::optional<double> inset);
    void setPointer(std::optional<ScreenPoint> pointer);
    // What isPointerOnActiveWindow() answers; true until set.
    void setPointerOnActiveWindow(bool onActive);
    void setDisplays(std::vector<DisplayInfo> displays);
    // Every call fails as without a display.
    void setDisplayAvailable(bool available);
    void setCapturePermission(bool granted);
    // What isConsentKept() answers (false at first).
    void setConsentKept(bool kept) { m_consentKept = kept; }
    bool isConsentKept() const override { return m_consentKept; }
    // The next captureWindow fails with this error.
    void failNextCapture(CaptureError error);
    // Tells the consent observer, as a desktop's consent dialog opening (true) or closing would.
    void tellConsent(bool waiting);

    std::vector<CaptureCall> captureCalls() const;

    std::vector<WindowListEntry> windowList() override;
    std::optional<ScreenPoint> pointerLocation() override;
    bool isPointerOnActiveWindow() override;
    bool hasCapturePermission() override;
    std::vector<DisplayInfo> displays() override;
    std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) override;
    std::optional<double> titleBarInset(std::uint32_t window) override;
    std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight) override;
    void setConsentObserver(ConsentObserver observer) override;

private:
    mutable std::mutex m_mutex;
    std::vector<WindowListEntry> m_windows;
    std::map<std::uint32_t, RgbaImage> m_images;
    std::map<std::uint32_t, std::optional<ScreenRect>> m_frames;
    std::map<std::uint32_t, double> m_titleBarInsets;
    std::optional<ScreenPoint> m_pointer;
    bool m_pointerOnActive = true;
    std::vector<DisplayInfo> m_displays;
    bool m_displayAvailable = true;
    bool m_permission = true;
    bool m_consentKept = false;
    std::optional<CaptureError> m_nextFailure;
    std::vector<CaptureCall> m_calls;
    ConsentRelay m_consent; // as the real backends keep it
};

} // namespace sayloft
