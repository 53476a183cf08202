/*
 * Describes the now-reading card's transport buttons for a session state and dispatches their
 * actions. transportButtons returns the same four buttons in a fixed order, and only the second
 * button's glyph and label depend on the state. runTransport maps each action to its PageActions
 * call on the coordinator.
 */
#include "dashboard/TransportButtons.h"

#include "SessionState.h"
#include "dashboard/PageActions.h"

namespace sayloft {

std::array<TransportButton, 4> transportButtons(const SessionState& state)
{
    // Only the Paused kind turns the second button into Resume; every other kind shows Pause.
    const bool paused = state.kind() == SessionState::Kind::Paused;
    // Only the pause-or-resume button is marked prominent.
    return { {
        { "backward.fill", QStringLiteral("Previous sentence"), false, TransportAction::PreviousSentence },
        { paused ? "play.fill" : "pause.fill", paused ? QStringLiteral("Resume") : QStringLiteral("Pause"), true,
            TransportAction::PauseOrResume },
        { "forward.fill", QStringLiteral("Next sentence"), false, TransportAction::NextSentence },
        { "stop.fill", QStringLiteral("Stop"), false, TransportAction::Stop },
    } };
}

void runTransport(AppCoordinator& coordinator, TransportAction action)
{
    // Every enumerator has a case, and each returns after its PageActions call.
    switch (action) {
    case TransportAction::PreviousSentence:
        PageActions::previousSentence(coordinator);
        return;
    case TransportAction::PauseOrResume:
        PageActions::togglePause(coordinator);
        return;
    case TransportAction::NextSentence:
        PageActions::nextSentence(coordinator);
        return;
    case TransportAction::Stop:
        PageActions::stop(coordinator);
        return;
    }
}

} // namespace sayloft
