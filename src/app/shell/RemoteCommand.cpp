#include "shell/RemoteCommand.h"

#include <array>
#include <utility>

namespace sayloft {

namespace {

constexpr std::array<std::pair<RemoteCommand, std::string_view>, 7> kNames { {
    { RemoteCommand::Reopen, "reopen" },
    { RemoteCommand::Read, "read" },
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

} // namespace sayloft
