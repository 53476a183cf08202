/*
 * Translates between RemoteCommand values and their names through the single table kNames, and
 * turns requests into and out of the channel's one-line form. Both directions search the same
 * table, so an entry added there serves encoding and decoding alike.
 */
#include "shell/RemoteCommand.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace sayloft {

namespace {

constexpr std::array<std::pair<RemoteCommand, std::string_view>, 9> kNames { {
    { RemoteCommand::Reopen, "reopen" },
    { RemoteCommand::Read, "read" },
    { RemoteCommand::ReadPress, "read-press" },
    { RemoteCommand::ReadRelease, "read-release" },
    { RemoteCommand::ReadContinuous, "read-continuous" },
    { RemoteCommand::Stop, "stop" },
    { RemoteCommand::PauseResume, "pause-resume" },
    { RemoteCommand::Dashboard, "dashboard" },
    { RemoteCommand::Settings, "settings" },
} };

} // namespace

std::string_view toString(RemoteCommand command)
{
    for (const auto& [value, name] : kNames) {
        if (value == command)
            return name;
    }
    // A value missing from the table gives an empty name, and toLine then writes a line that no
    // command name matches.
    return {};
}

std::optional<RemoteCommand> remoteCommandFromString(std::string_view name)
{
    for (const auto& [value, stored] : kNames) {
        if (stored == name)
            return value;
    }
    return std::nullopt;
}

std::string toLine(const RemoteRequest& request)
{
    std::string line(toString(request.command));
    if (request.startedAt) {
        char time[32];
        // Six decimals are written: a start time of 1234.5678901 goes out as " 1234.567890".
        std::snprintf(time, sizeof time, " %.6f", *request.startedAt);
        line += time;
    }
    return line;
}

std::optional<RemoteRequest> remoteRequestFromLine(std::string_view line)
{
    // The line is split at its first space only: "read-press 12.5" gives "read-press" and "12.5",
    // and "read" with no space gives the command alone.
    const std::size_t space = line.find(' ');
    const std::optional<RemoteCommand> command = remoteCommandFromString(line.substr(0, space));
    if (!command)
        return std::nullopt;
    if (space == std::string_view::npos)
        return RemoteRequest { *command, std::nullopt };
    const std::string_view time = line.substr(space + 1);
    double seconds = 0.0;
    // from_chars skips no whitespace and must use up the whole rest of the line. So "read  1.5"
    // (two spaces) and "read 1.5x" are refused, and "inf" is refused by the finiteness test.
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), seconds);
    if (error != std::errc() || end != time.data() + time.size() || !std::isfinite(seconds) || seconds < 0.0)
        return std::nullopt;
    return RemoteRequest { *command, seconds };
}

} // namespace sayloft
