#pragma once

#include "capture/ShownWindows.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// The windows of a sway session, asked of its command socket (i3's protocol) once per question.
class SwayShownWindows final : public ShownWindows
{
public:
    // How long one question may take, from connecting to the answer's last byte.
    static constexpr int kTimeoutMs = 300;
    // The largest answer read: a window tree is a few kilobytes per window.
    static constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;
    // How long a window tree asked ahead serves the question after it.
    static constexpr int kAheadFreshMs = 1000;

    // `socket`: sway's command socket; empty for the session's (SWAYSOCK).
    explicit SwayShownWindows(std::string socket = {});

    // Whether the session has a sway command socket to ask (SWAYSOCK set, or one given).
    bool isAvailable() const { return !m_socket.empty(); }

    std::optional<WindowListEntry> windowAt(ScreenPoint point) override;
    // Keeps sway's window tree for the next windowAt() within kAheadFreshMs, which then takes it.
    void askAhead() override;

    // The topmost window under `point` in sway's window tree as its answer gives it (JSON): a
    // fullscreen window above floating ones, floating ones above the tiled, a later one above an
    // earlier; only windows sway calls visible. Nothing for an answer that is not such a tree.
    static std::optional<WindowListEntry> windowAtInTree(std::string_view tree, ScreenPoint point);

private:
    struct Tree
    {
        std::string answer;
        std::chrono::steady_clock::time_point at;
    };

    std::string m_socket;
    std::mutex m_mutex;
    std::optional<Tree> m_ahead;
};

} // namespace sayloft
