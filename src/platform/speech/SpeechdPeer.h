#pragma once

#include <optional>
#include <vector>

namespace sayloft {

// Which processes are the speech service behind a connection: the one that holds the other end of
// the connection's socket, and its children (the output modules it started). Read from /proc, within
// the user's own processes; stateless.
namespace SpeechdPeer {

// The process holding the other end of the connected local socket `socket`: the one the kernel names
// as the peer, when it still holds that end (a service that made its socket and then went into the
// background did so in another process), else the service process that does; absent when none is
// found. Blocks for the few milliseconds that reading /proc takes.
std::optional<int> processOf(int socket);

// `process` and its children.
std::vector<int> withChildren(int process);

} // namespace SpeechdPeer

} // namespace sayloft
