/*
 * Decides whether the player panel hides, shows, or shows briefly. The checks run in order, so a
 * closed speech gate or the player setting being off hides the panel even during an active
 * reading.
 */
#include "shell/PanelDecision.h"

namespace sayloft {

PanelDecision decidePanel(const SessionState& state, bool hintSet, bool speechGateOpen, bool showPlayer)
{
    using Action = PanelDecision::Action;
    if (!speechGateOpen || !showPlayer) {
        return { Action::Hide };
    }
    if (state.isActive() || hintSet) {
        return { Action::Show };
    }
    switch (state.kind()) {
    case SessionState::Kind::Idle:
        return { Action::Hide };
    case SessionState::Kind::Failed:
        return { Action::ShowThenHide, PanelDecision::kFailedSeconds };
    default:
        return { Action::ShowThenHide, PanelDecision::kEndedSeconds };
    }
}

} // namespace sayloft
