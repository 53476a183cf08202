#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// What a later launch asks of the copy that already runs, over the single-instance channel. Each
// travels as its stored name, one line; the names are the channel's whole vocabulary.
enum class RemoteCommand {
    Reopen, // a plain second launch: the dashboard at its current page
    Read, // the toggle-read shortcut's press: a reading going stops, else one starts
    ReadPress, // the reading key went down, from a desktop binding that runs a command on press
    ReadRelease, // the reading key came up, from a binding that runs a command on release
    ReadContinuous, // reading on from the pointer as after a double tap of the reading key
    Stop,
    PauseResume, // pauses a reading, or resumes a paused one, as the pause shortcut does
    Dashboard,
    Settings,
};

// "reopen", "read", "read-press", "read-release", "read-continuous", "stop", "pause-resume",
// "dashboard", "settings".
std::string_view toString(RemoteCommand command);
// Nothing for any other text (matched whole and case-sensitively).
std::optional<RemoteCommand> remoteCommandFromString(std::string_view name);

// One message of the channel: a command and, for the reading key's commands, when the command's
// process started (seconds of uptime, the clock SteadyClock reads), so that the running copy times
// the key as the user moved it rather than as the message arrived.
struct RemoteRequest
{
    RemoteCommand command = RemoteCommand::Reopen;
    std::optional<double> startedAt;

    bool operator==(const RemoteRequest&) const = default;
};

// The message's line without its line end: the command's name, then a space and the start time
// in microseconds' precision when it has one ("read-press 1234.567890").
std::string toLine(const RemoteRequest& request);
// Nothing for a line that is no command, or whose start time is not a finite number of seconds
// that is zero or more.
std::optional<RemoteRequest> remoteRequestFromLine(std::string_view line);

} // namespace sayloft
