#pragma once

#include "capture/ConsentRelay.h"
#include "capture/WindowCapture.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sayloft {

class PortalFile;

// Window images in a Wayland session, through the desktop portal's Screenshot interface: one
// screenshot of the whole desktop, taken without the portal's own dialog (the portal asks the user
// for consent where the desktop wants it), cut to the asked area within the window's frame. Parts
// that X11 windows in front of the window cover are blanked; windows that only the compositor knows
// cannot be told apart. The window list, pointer, displays, frames and title bars come from
// `windows` (the X11 layer on the session's X server). The portal's replies are heard on a thread
// of this object's own, so captureWindow() may block any thread but that one: while the desktop asks
// the user, until the answer comes (bounded by the answer time-out). One request is in flight at a
// time; a capture asked meanwhile waits for it and is cut from the same screenshot. Owned by the
// application's composition root.
class PortalWindowCapture final : public WindowCapture
{
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.Screenshot";
    // How long the user may leave the desktop's consent dialog unanswered before the capture gives up.
    static constexpr int kDefaultAnswerTimeoutMs = 10 * 60 * 1000;
    // A screenshot that has not come after this long waits for the user's consent.
    static constexpr int kConsentGraceMs = 1000;

    // `windows` must outlive this object. `busAddress` empty: the session bus.
    explicit PortalWindowCapture(
        WindowCapture& windows, QString busAddress = {}, int answerTimeoutMs = kDefaultAnswerTimeoutMs);
    ~PortalWindowCapture() override;

    std::vector<WindowListEntry> windowList() override;
    std::optional<ScreenPoint> pointerLocation() override;
    bool isPointerOnActiveWindow() override;
    // True: the portal asks the user itself, request by request; a refusal answers Refused.
    bool hasCapturePermission() override { return true; }
    std::vector<DisplayInfo> displays() override;
    std::variant<ScreenRect, CaptureError> windowFrame(std::uint32_t window) override;
    std::optional<double> titleBarInset(std::uint32_t window) override;
    // NoCaptureService without a Screenshot portal; Refused when the user declined; NotAllowed when
    // the user did not answer in time or the portal ended the request otherwise; CaptureFailed when
    // the portal's answer names no file this request made, or one that is not a PNG within bounds.
    std::variant<RgbaImage, CaptureError> captureWindow(
        std::uint32_t window, const ScreenRect& area, int pixelWidth, int pixelHeight) override;
    void setConsentObserver(ConsentObserver observer) override;
    void cancelWaitingCaptures() override;
    // How many captures wait for a screenshot now (the one that asked for it and those that joined).
    int waitingCaptures() const { return m_waiting.load(); }

    // The bytes a screenshot of `screens` may take decoded (4 a pixel), with room to spare, within a
    // floor and a cap; also the largest screenshot file read.
    static std::int64_t imageBudgetBytes(const std::vector<DisplayInfo>& screens);
    // The image in the file a portal's `uri` names, taken through `file` (see PortalFile) when it
    // is at most `budgetBytes` long and decodes as a PNG within that budget; the file is deleted
    // once decoded. Any thread.
    static std::variant<RgbaImage, CaptureError> loadScreenshot(
        PortalFile& file, const QString& uri, std::int64_t budgetBytes);

private:
    class Listener;
    struct Request;

    std::variant<std::shared_ptr<const RgbaImage>, CaptureError> takeScreenshot(
        const std::shared_ptr<Request>& request);

    WindowCapture& m_windows;
    int m_answerTimeoutMs;
    std::mutex m_requestMutex;
    std::shared_ptr<Request> m_inFlight; // the request the next capture joins; guarded by m_requestMutex
    std::atomic<int> m_waiting = 0;
    ConsentRelay m_consent;
    QThread m_thread;
    Listener* m_listener; // lives on m_thread, which deletes it when it finishes
};

} // namespace sayloft
