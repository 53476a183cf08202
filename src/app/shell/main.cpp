#include "shell/ApplicationMode.h"
#include "shell/CommandLine.h"
#include "shell/SnapshotMode.h"
#include "shell/selftest/SelfTestMode.h"

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace sayloft;
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (commandLine.mode == LaunchMode::Application) {
        return ApplicationMode::run(argc, argv);
    }
    // The command-line modes show nothing, so they need no display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (commandLine.mode == LaunchMode::Snapshot)
        SnapshotMode::silenceMessages();
    QApplication app(argc, argv);
    if (commandLine.mode == LaunchMode::SelfTest)
        return SelfTestMode::run(app);
    return SnapshotMode::run(commandLine.snapshot);
}
