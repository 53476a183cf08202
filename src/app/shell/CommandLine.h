#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What the program was started to do.
enum class LaunchMode {
    Application, // the tray application
    SelfTest, // the headless self test; ends with its status
    Snapshot, // one window rendered off screen to a PNG file
};

// Which window a snapshot renders.
enum class SnapshotView { Dashboard, Setup, Report };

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

    bool operator==(const CommandLine&) const = default;
};

// Chooses the mode from the process's arguments (the program path first). Every argument is
// matched whole and case-sensitively, and unknown ones are ignored: "--selftest" anywhere wins;
// else the first "--snapshot-dashboard" followed by a path selects a snapshot into that path
// ("--page NAME", "--setup", "--report" and "--dark" shape it; "--setup" wins over "--report");
// else the application starts, and the snapshot switches change nothing. The program path is
// never taken for an option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace sayloft
