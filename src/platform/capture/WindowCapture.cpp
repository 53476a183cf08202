/*
 * Gives each capture error a short readable phrase.
 */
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
    case CaptureError::NoCaptureService:
        return "no capture service";
    case CaptureError::Refused:
        return "refused by the user";
    case CaptureError::NotAllowed:
        return "not allowed";
    }
    // Reached only for a value that matches no enumerator, such as an integer cast to
    // CaptureError; it yields an empty view.
    return {};
}

} // namespace sayloft
