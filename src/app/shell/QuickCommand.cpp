#include "shell/QuickCommand.h"

#include "shell/CommandSender.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace sayloft::QuickCommand {

namespace {

// A creation record further back than this from main() (seconds) is not believed: a process does
// not take so long to load, whatever the load.
constexpr double kMostLateStart = 5.0;

// The commands the quick path takes, each only alone on its command line.
constexpr RemoteCommand kQuickCommands[]
    = { RemoteCommand::Read, RemoteCommand::ReadPress, RemoteCommand::ReadRelease };

std::optional<RemoteCommand> quickCommand(std::string_view option)
{
    for (const RemoteCommand command : kQuickCommands) {
        if (option.size() > 2 && option.starts_with("--") && option.substr(2) == toString(command))
            return command;
    }
    return std::nullopt;
}

} // namespace

double uptimeNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processStartTime(double mainAt)
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the program's name, which may itself hold spaces and parentheses; the start
    // time is the 22nd field of the line, the 20th after the name: the 19 before it are passed over.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return mainAt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 19 && fields >> field; ++i) { }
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

std::optional<int> deliver(RemoteCommand command, double startedAt, bool mayStart, std::string_view program)
{
    const auto say = [program](const std::string& line) {
        std::fputs((std::string(program) + ": " + line + "\n").c_str(), stderr);
    };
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
        say("Sayloft is not running; start it first (run sayloft without options).");
        return 1;
    case CommandSender::Delivery::NoFolder:
        // A copy started now runs alone, unreachable by commands, as any copy does without the folder.
        if (mayStart)
            return std::nullopt;
        say("cannot reach a running Sayloft: " + outcome.problem + ".");
        return 1;
    case CommandSender::Delivery::NotTaken:
        break;
    }
    say("the running Sayloft did not take the command; quit it and start it again.");
    return 1;
}

std::optional<int> run(int argc, char** argv, double startedAt, std::string_view program)
{
    if (argc != 2)
        return std::nullopt;
    if (const std::optional<RemoteCommand> command = quickCommand(argv[1]))
        return deliver(*command, startedAt, false, program);
    return std::nullopt;
}

Refusal senderRefusal(int argc, char** argv)
{
    const std::string name = kSenderName;
    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return { 0,
            "Usage: " + name + " --read | --read-press | --read-release\n"
                + "Hands one reading command to the running Sayloft, as a desktop's key binding runs it.\n\n"
                + "  --read          start a reading at the pointer, or stop the one that goes on\n"
                + "  --read-press    the reading key went down\n" + "  --read-release  the reading key came up\n"
                + "Every other command: sayloft --help.\n" };
    if (argc < 2)
        return { 2, name + ": Missing option: --read, --read-press or --read-release.\n" };
    // The first argument the sender does not take, named as the program names an unknown option.
    std::string_view unknown = argv[1];
    if (argc > 2 && quickCommand(unknown))
        unknown = argv[2];
    const std::string shown(unknown.starts_with("--") ? unknown.substr(2) : unknown);
    return { 2, name + ": Unknown option '" + shown + "'; it takes one of --read, --read-press or --read-release.\n" };
}

std::string bindingProgram(const std::string& programPath)
{
    const std::size_t slash = programPath.rfind('/');
    if (slash == std::string::npos)
        return programPath;
    const std::string sender = programPath.substr(0, slash + 1) + kSenderName;
    struct stat info
    {
    };
    return ::stat(sender.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(sender.c_str(), X_OK) == 0
        ? sender
        : programPath;
}

} // namespace sayloft::QuickCommand
