/*
 * Checks decidePanel, which turns a session state, a hint flag, a gate and a player setting into
 * hiding the panel, showing it, or showing it and then hiding it after a delay. The first test
 * runs a table of states with the gate open and the setting on. The second shows that closing
 * either one hides the panel for every state and hint.
 */
#include "shell/PanelDecision.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

using Action = PanelDecision::Action;

const PanelDecision kHide { Action::Hide };
const PanelDecision kShow { Action::Show };
// ShowThenHide carries its delay. A stop or a completion uses 2.5, and a failure without a hint
// uses the longer 4.0.
const PanelDecision kShowBriefly { Action::ShowThenHide, 2.5 };
const PanelDecision kShowFailure { Action::ShowThenHide, 4.0 };

TEST(PanelDecision, FollowsStateAndHintWhileTheGateIsOpenAndTheSettingOn)
{
    const SessionState failed = SessionState::failed(ReadingError(ReadingError::Kind::NoReadableTextNearCursor));
    const SessionState completed = SessionState::completed(ReadingEndReason::SelectionCompleted);
    const struct
    {
        const char* name;
        SessionState state;
        bool hint;
        PanelDecision expected;
    } cases[] = {
        { "preparing", SessionState::preparing(), false, kShow },
        { "speaking with a hint", SessionState::speaking(), true, kShow },
        { "paused", SessionState::paused(), false, kShow },
        { "idle with a hint", SessionState::idle(), true, kShow },
        { "idle", SessionState::idle(), false, kHide },
        { "stopped with a hint", SessionState::stopped(), true, kShow },
        { "stopped", SessionState::stopped(), false, kShowBriefly },
        { "completed", completed, false, kShowBriefly },
        { "failed with a hint", failed, true, kShow },
        { "failed", failed, false, kShowFailure },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the gate and the fourth the player setting, both on here. A hint
        // keeps every state shown; without one, idle hides and the ended states show only briefly.
        EXPECT_EQ(decidePanel(c.state, c.hint, true, true), c.expected);
    }
}

TEST(PanelDecision, HidesWhateverTheStateWhenTheGateIsClosedOrTheSettingOff)
{
    const SessionState states[] = { SessionState::idle(), SessionState::preparing(), SessionState::speaking(),
        SessionState::stopped(), SessionState::failed(ReadingError(ReadingError::Kind::NoReadableTextNearCursor)) };
    for (const SessionState& state : states) {
        for (bool hint : { false, true }) {
            SCOPED_TRACE(state.statusText() + (hint ? " with a hint" : ""));
            // The messages name the argument that is off.
            EXPECT_EQ(decidePanel(state, hint, false, true), kHide) << "unconfirmed hold";
            EXPECT_EQ(decidePanel(state, hint, true, false), kHide) << "player setting off";
            EXPECT_EQ(decidePanel(state, hint, false, false), kHide);
        }
    }
}

} // namespace
} // namespace sayloft
