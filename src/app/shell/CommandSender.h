#pragma once

#include "shell/RemoteCommand.h"

#include <string>

namespace sayloft {

// Hands one request to the copy that runs, over the single-instance channel, with plain POSIX
// calls and nothing of Qt: the reading key's commands run on every key press and release, so the
// command's own start must add only a few milliseconds to the reading. Blocks the calling thread
// for at most a few seconds; any thread. SingleInstance listens at the other end.
namespace CommandSender {

enum class Delivery {
    Delivered, // the running copy took the command
    NotRunning, // no copy listens
    NoFolder, // no private runtime folder to find a copy in (unset, missing, or open to other users)
    NotTaken, // a copy listens but did not answer that it took the command
};

struct Outcome
{
    Delivery delivery = Delivery::NotRunning;
    std::string problem; // why it was not delivered, for the log; empty when it was

    bool operator==(const Outcome&) const = default;
};

// The channel's file name in the runtime folder.
inline constexpr const char* kSocketName = "com.sayloft.app.socket";
// The listener's answer, on a line of its own, to a request it took.
inline constexpr const char* kTaken = "ok";
// How long a whole exchange may take, from connecting to the answer's end: a running copy that is
// starting or busy may take a while to turn to the channel.
inline constexpr double kExchangeSeconds = 10.0;

// The channel's file in `runtimeFolder`.
std::string socketPath(const std::string& runtimeFolder);
// Why `folder` ($XDG_RUNTIME_DIR) cannot hold the channel: unset, missing, or open to other
// users; empty when it can.
std::string folderProblem(const std::string& folder);
// Sends `request` to the copy listening in `runtimeFolder` and waits for its answer, all of it
// within `boundSeconds`.
Outcome send(const std::string& runtimeFolder, const RemoteRequest& request, double boundSeconds = kExchangeSeconds);

} // namespace CommandSender
} // namespace sayloft
