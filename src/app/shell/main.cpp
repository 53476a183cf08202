#include "shell/ApplicationMode.h"
#include "shell/CommandLine.h"
#include "shell/CommandMode.h"
#include "shell/QtPlatform.h"
#include "shell/QuickCommand.h"
#include "shell/SnapshotMode.h"
#include "shell/selftest/SelfTestMode.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace sayloft;
    // The reading key's commands are timed from when the desktop started this process.
    const double startedAt = QuickCommand::processStartTime(QuickCommand::uptimeNow());
    // A desktop binding runs these on every press and release of the reading key: answered before
    // anything of Qt starts (the bindings the program shows run the smaller sayloft-send instead).
    if (const std::optional<int> status = QuickCommand::run(argc, argv, startedAt, "sayloft"))
        return *status;
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (commandLine.mode) {
    case LaunchMode::Application:
        return ApplicationMode::run(argc, argv, commandLine.verbose, std::nullopt, commandLine.windows);
    case LaunchMode::Help:
        std::fputs(helpText().c_str(), stdout);
        return 0;
    case LaunchMode::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case LaunchMode::Error:
        std::fputs(usageErrorText(commandLine.error).c_str(), stderr);
        return kUsageExitStatus;
    case LaunchMode::Command:
        return CommandMode::run(
            argc, argv, *commandLine.command, commandLine.launch, commandLine.verbose, startedAt);
    case LaunchMode::SelfTest:
    case LaunchMode::Snapshot:
        break;
    }
    // The command-line modes show nothing, so they need no display, whatever the session names.
    if (!QtPlatform::choose(QStringLiteral("offscreen"))) {
        std::fputs("sayloft: Qt's offscreen platform plugin is missing; install libqt6gui6.\n", stderr);
        return 1;
    }
    if (commandLine.mode == LaunchMode::Snapshot)
        SnapshotMode::silenceMessages();
    QApplication app(argc, argv);
    if (commandLine.mode == LaunchMode::SelfTest)
        return SelfTestMode::run(app);
    return SnapshotMode::run(commandLine.snapshot);
}
