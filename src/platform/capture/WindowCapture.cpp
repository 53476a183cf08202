#include "capture/WindowCapture.h"

namespace sayloft {

std::string_view toString(CaptureError error)
{
    switch (error) {
    case CaptureError::DisplayUnavailable:
        return "display unavailable";
    case CaptureError::PermissionDenied:
        return "permission denied";
    case CaptureError::WindowGone:
        return "window gone";
    case CaptureError::CaptureFailed:
        return "capture failed";
    }
    return {};
}

} // namespace sayloft
