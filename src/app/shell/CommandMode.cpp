#include "shell/CommandMode.h"

#include "shell/ApplicationMode.h"
#include "shell/CommandSender.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <time.h>
#include <unistd.h>

namespace sayloft::CommandMode {

StartAnswer answerAtStart(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::Reopen:
    case RemoteCommand::Dashboard:
    case RemoteCommand::Settings:
        return { .carryOut = command, .noticeTitle = {}, .noticeText = {} };
    case RemoteCommand::Read:
    case RemoteCommand::ReadPress:
    case RemoteCommand::ReadContinuous:
        return { .carryOut = std::nullopt,
            .noticeTitle = QStringLiteral("Nothing was read"),
            .noticeText
            // Said the same with or without a tray: GNOME draws none.
            = QStringLiteral("Sayloft was not running, so it started first and keeps running now: point at text and "
                             "use the reading key, or choose the action again.") };
    case RemoteCommand::ReadRelease:
    case RemoteCommand::Stop:
    case RemoteCommand::PauseResume:
        break;
    }
    return {};
}

namespace {

// A creation record further back than this from main() (seconds) is not believed: a process does
// not take so long to load, whatever the load.
constexpr double kMostLateStart = 5.0;

// Hands `command` over; a status for main() once that is settled, or nothing when none runs and
// the caller may start the program instead.
std::optional<int> deliver(RemoteCommand command, double startedAt, bool mayStart)
{
    const bool isKey = command == RemoteCommand::ReadPress || command == RemoteCommand::ReadRelease;
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    const CommandSender::Outcome outcome = CommandSender::send(
        folder ? folder : "", { command, isKey ? std::optional<double>(startedAt) : std::nullopt });
    switch (outcome.delivery) {
    case CommandSender::Delivery::Delivered:
        return 0;
    case CommandSender::Delivery::NotRunning:
        if (mayStart)
            return std::nullopt;
        std::fputs("sayloft: Sayloft is not running; start it first (run sayloft without options).\n", stderr);
        return 1;
    case CommandSender::Delivery::NotTaken:
        break;
    }
    std::fputs("sayloft: the running Sayloft did not take the command; quit it and start it again.\n", stderr);
    return 1;
}

} // namespace

double processStartTime(double mainAt)
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the program's name, which may itself hold spaces and parentheses; the start
    // time is the 22nd field of the line, the 20th after the name.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return mainAt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot {};
    timespec monotonic {};
    if (!(fields >> ticks) || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0
        || ::clock_gettime(CLOCK_MONOTONIC, &monotonic) != 0)
        return mainAt;
    // The record counts time since boot, suspended time included; the uptime clock leaves it out.
    const double suspended = (double(boot.tv_sec) + double(boot.tv_nsec) / 1e9)
        - (double(monotonic.tv_sec) + double(monotonic.tv_nsec) / 1e9);
    const double created = double(ticks) / double(ticksPerSecond) - suspended;
    return std::isfinite(created) && created <= mainAt && created > mainAt - kMostLateStart ? created : mainAt;
}

int run(int argc, char** argv, RemoteCommand command, bool launch, bool verbose, double startedAt)
{
    if (const std::optional<int> status = deliver(command, startedAt, launch))
        return *status;
    return ApplicationMode::run(argc, argv, verbose, command);
}

std::optional<int> runQuick(int argc, char** argv, double startedAt)
{
    if (argc != 2)
        return std::nullopt;
    const std::string_view option = argv[1];
    for (const RemoteCommand command : { RemoteCommand::Read, RemoteCommand::ReadPress, RemoteCommand::ReadRelease }) {
        if (option.size() > 2 && option.starts_with("--") && option.substr(2) == toString(command))
            return deliver(command, startedAt, false);
    }
    return std::nullopt;
}

} // namespace sayloft::CommandMode
