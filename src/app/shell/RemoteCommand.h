#pragma once

#include <optional>
#include <string_view>

namespace sayloft {

// What a later launch asks of the copy that already runs, over the single-instance channel. Each
// travels as its stored name, one line; the names are the channel's whole vocabulary.
enum class RemoteCommand {
    Reopen, // a plain second launch: the dashboard at its current page
    Read, // the highlight, else the text at the pointer, as the read shortcut does
    ReadContinuous, // reading on from the pointer as after a double tap of the reading key
    Stop,
    PauseResume, // pauses a reading, or resumes a paused one, as the pause shortcut does
    Dashboard,
    Settings,
};

// "reopen", "read", "read-continuous", "stop", "pause-resume", "dashboard", "settings".
std::string_view toString(RemoteCommand command);
// Nothing for any other text (matched whole and case-sensitively).
std::optional<RemoteCommand> remoteCommandFromString(std::string_view name);

} // namespace sayloft
