#pragma once

#include "shell/RemoteCommand.h"

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// The reading commands handed to the copy that runs with nothing of Qt: the reading key's press and
// release and the read shortcut run one on every key stroke, so their own start must add only a
// few milliseconds to the reading. Both the program's early path and the small sender program
// (kSenderName, beside the program) use it. Any thread; blocks for at most a few seconds.
namespace QuickCommand {

// The small program the desktop's bindings run for the reading commands, beside `sayloft`.
inline constexpr const char* kSenderName = "sayloft-send";

// Now, in seconds of uptime (the clock SteadyClock reads), without the reading core.
double uptimeNow();

// When this process began, in seconds of uptime: the kernel's record of its creation, which a
// desktop binding makes as the key moves, before the program's libraries are loaded (under load
// that can take most of a second, and unevenly, which would make a double tap look like two single
// taps); `mainAt`, when main() began, where the record cannot be read or is later.
double processStartTime(double mainAt);

// Hands `command` over, with `startedAt` where it is the reading key's; a status for main() once
// that is settled (0 delivered; 1, with one line on standard error, begun with `program`'s name,
// saying which: not taken or, unless `mayStart`, no copy running or no private runtime folder to find
// one in), or nothing when none runs and the caller may start the program.
std::optional<int> deliver(RemoteCommand command, double startedAt, bool mayStart, std::string_view program);

// A reading command given alone ("--read", "--read-press" or "--read-release", nothing else): handed
// over as deliver() does, its lines naming `program`; nothing for every other command line.
std::optional<int> run(int argc, char** argv, double startedAt, std::string_view program);

// The sender's answer to a command line run() does not take: its usage for "--help" (status 0),
// else one line naming what it does not know (status 2).
struct Refusal
{
    int status = 2;
    std::string text; // for standard output with status 0, else standard error

    bool operator==(const Refusal&) const = default;
};
Refusal senderRefusal(int argc, char** argv);

// The program a desktop binding runs for the reading commands, given this program's full path: the
// sender beside it where it is there and may be run, else the program itself (a build or install
// without the sender); empty stays empty.
std::string bindingProgram(const std::string& programPath);

} // namespace QuickCommand
} // namespace sayloft
