#pragma once

#include "shell/RemoteCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What the program was started to do.
enum class LaunchMode {
    Application, // the tray application
    SelfTest, // the headless self test; ends with its status
    Snapshot, // one window rendered off screen to a PNG file
    Help, // the option list on standard output
    Version, // "sayloft <version>" on standard output
    Command, // one command handed to the copy that runs
    Error, // a fault in the arguments: a message and a hint on standard error
};

// Which window a snapshot renders.
enum class SnapshotView { Dashboard, Setup, Report };

// The windows the tray application opens at start ("--setup", "--page NAME"), as a copy that hands
// over to a new one asks it to: the setup guide, and the dashboard at a page.
struct StartWindows
{
    bool setup = false;
    std::optional<std::string> page; // a page's name (DashboardNav::name); nothing: the dashboard stays closed

    bool operator==(const StartWindows&) const = default;
};

// The snapshot's switches; read only in snapshot mode.
struct SnapshotRequest
{
    std::string outputPath;
    std::optional<std::string> page; // the name after the first "--page"; nothing without one
    SnapshotView view = SnapshotView::Dashboard;
    bool dark = false;

    bool operator==(const SnapshotRequest&) const = default;
};

struct CommandLine
{
    LaunchMode mode = LaunchMode::Application;
    SnapshotRequest snapshot; // meaningful only in snapshot mode
    std::optional<RemoteCommand> command; // meaningful only in command mode
    StartWindows windows; // meaningful only in application mode
    std::string error; // error mode: one line naming the fault, without the program's name
    bool verbose = false; // "--verbose": the whole log on standard error, not only its errors
    bool launch = false; // "--launch": a command starts the program when none runs instead of failing

    bool operator==(const CommandLine&) const = default;
};

// The exit status of a fault in the arguments, as other command-line programs use it.
inline constexpr int kUsageExitStatus = 2;

// Chooses the mode from the process's arguments (the program path first, never taken for an
// option). Options are matched whole and case-sensitively. An unknown option, a missing or an
// unexpected value, a bare argument or two commands at once is an error; else, in this order,
// "--help" wins, then "--version", "--selftest", a command to the running copy, and
// "--snapshot-dashboard PATH" (its first path; "--page NAME", "--setup", "--report" and "--dark"
// shape it; "--setup" wins over "--report"); without any of them the application starts, opening
// the setup guide with "--setup" and the dashboard at the page of the first "--page" (a page name
// it does not know is an error), and "--report" and "--dark" change nothing.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The arguments after the program path that start the tray application again as it was started
// ("--verbose" when `verbose`) with `windows` open; parseCommandLine() reads them back as given.
std::vector<std::string> applicationArguments(bool verbose, const StartWindows& windows);

// What "--help" prints: a usage line, then every option on a line of its own.
std::string helpText();
// What "--version" prints: "sayloft <version>" and a line end.
std::string versionText();
// The two lines an argument fault prints on standard error.
std::string usageErrorText(const std::string& error);

} // namespace sayloft
