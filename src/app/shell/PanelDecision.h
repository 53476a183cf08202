#pragma once

#include "SessionState.h"

namespace sayloft {

// What the player panel does after a change the coordinator reports.
struct PanelDecision
{
    enum class Action {
        Hide,
        Show, // shown until a later change says otherwise
        ShowThenHide, // shown, then hidden after hideAfterSeconds unless a newer change comes first
    };

    // A reading that ended shows its outcome this long; a failure longer.
    static constexpr double kEndedSeconds = 2.5;
    static constexpr double kFailedSeconds = 4.0;

    Action action = Action::Hide;
    double hideAfterSeconds = 0.0; // ShowThenHide only

    bool operator==(const PanelDecision&) const = default;
};

// The panel while a hold of the reading key is unconfirmed (`speechGateOpen` false) or the user's
// player setting is off: hidden. Otherwise shown during a reading or while a hint is set, hidden
// when idle, and shown for a moment after a reading stopped, completed or failed. Pure.
PanelDecision decidePanel(const SessionState& state, bool hintSet, bool speechGateOpen, bool showPlayer);

} // namespace sayloft
