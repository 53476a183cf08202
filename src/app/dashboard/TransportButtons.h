#pragma once

#include <QString>

#include <array>
#include <string>

namespace sayloft {

class AppCoordinator;
class SessionState;

// The four round buttons that steer a reading from the now-reading card, in their order.
enum class TransportAction { PreviousSentence, PauseOrResume, NextSentence, Stop };

// One transport button as drawn: its glyph, the text that is both its tooltip and its accessible
// name, whether it is the larger coral one, and what it does.
struct TransportButton
{
    std::string symbol;
    QString label;
    bool prominent = false;
    TransportAction action = TransportAction::Stop;

    bool operator==(const TransportButton&) const = default;
};

// The buttons for a reading in `state`: previous, pause or resume ("play.fill"/"Resume" while
// paused, else "pause.fill"/"Pause"), next, stop. The same four in every state; what a press does
// is up to the reading session.
std::array<TransportButton, 4> transportButtons(const SessionState& state);

// Runs the button's action on the coordinator's session as it is at this moment (the session is
// looked up on every press, never kept), or the coordinator's stop. Main thread.
void runTransport(AppCoordinator& coordinator, TransportAction action);

} // namespace sayloft
