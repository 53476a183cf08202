/*
 * Opens a fresh Wayland connection for each call, giving the compositor at most kTimeoutMs.
 * isOffered() checks that the connection came up with every global the overlay needs and at least
 * one monitor; locate() hands the connection to a one-shot overlay that reports where the pointer
 * entered it.
 */
#include "capture/LayerShellPointerLocator.h"

#include "capture/WlrootsConnection.h"
#include "capture/WlrootsOverlay.h"

namespace sayloft {

LayerShellPointerLocator::LayerShellPointerLocator(std::string display)
    : m_display(std::move(display))
{
}

bool LayerShellPointerLocator::isOffered()
{
    const WlrootsConnection connection(m_display, std::chrono::milliseconds(kTimeoutMs));
    return connection.isReady() && connection.compositor() && connection.shm() && connection.seat()
        && connection.layerShell() && !connection.monitors().empty();
}

std::optional<ScreenPoint> LayerShellPointerLocator::locate()
{
    WlrootsConnection connection(m_display, std::chrono::milliseconds(kTimeoutMs));
    return WlrootsOverlay(connection).pointer();
}

} // namespace sayloft
