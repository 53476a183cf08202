#pragma once

#include <optional>
#include <vector>

namespace sayloft {

// Puts the reading key's press and release commands back in the order the key moved. Where the
// desktop runs a command as the key goes down and another as it comes up (sway's bindsym), each is
// a process of its own: under load the release's process can reach the program before the press's,
// and a release can be lost (a binding that did not fire). Each command carries the time it
// started (seconds of uptime); what comes out is a press and its release, in order, for the hold
// and tap gesture. A plain value, used on the main thread by the reading coordinator.
class KeyCommandOrder
{
public:
    enum class Transition { Press, Release };
    struct Event
    {
        Transition transition = Transition::Press;
        double at = 0.0;

        bool operator==(const Event&) const = default;
    };

    // The press command started at `at`. While the key is taken to be down, its release was lost:
    // that release comes out first, at `at`, so that the gesture ends the old hold before this press.
    std::vector<Event> press(double at);
    // The release command started at `at`. With the key up it is kept for a press that started
    // before it and comes next; one older than the press that holds the key belonged to an earlier
    // press and is dropped.
    std::vector<Event> release(double at);

    bool isDown() const { return m_downAt.has_value(); }

private:
    std::optional<double> m_downAt;
    std::optional<double> m_earlyRelease;
};

} // namespace sayloft
