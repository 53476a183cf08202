#pragma once

#include "capture/PointerLocator.h"

#include <string>

namespace sayloft {

// The pointer on a wlroots desktop (sway and its kin), whose screen-cast stream shows the pointer
// only drawn into the pixels: a fully transparent overlay the size of each monitor is shown for a
// moment on a Wayland connection of its own, the compositor tells it where the pointer stands as
// the pointer enters it, and it goes at once. The overlay takes no keyboard focus and draws nothing,
// so the application the user works in keeps the keyboard. Needs the compositor's layer shell and a
// seat with a pointer. Every call opens and closes its own connection, so any thread may call.
class LayerShellPointerLocator final : public PointerLocator
{
public:
    // How long the compositor has to answer one question, from connecting to the pointer's entry.
    static constexpr int kTimeoutMs = 300;

    // `display`: the compositor's socket; empty for the session's (WAYLAND_DISPLAY).
    explicit LayerShellPointerLocator(std::string display = {});

    bool isOffered() override;
    std::optional<ScreenPoint> locate() override;

private:
    std::string m_display;
};

} // namespace sayloft
