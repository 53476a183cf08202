#include "shell/CommandMode.h"

#include "shell/ApplicationMode.h"
#include "shell/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

namespace sayloft::CommandMode {

StartAnswer answerAtStart(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::Reopen:
    case RemoteCommand::Dashboard:
    case RemoteCommand::Settings:
        return { .carryOut = command, .noticeTitle = {}, .noticeText = {} };
    case RemoteCommand::Read:
    case RemoteCommand::ReadContinuous:
        return { .carryOut = std::nullopt,
            .noticeTitle = QStringLiteral("Nothing was read"),
            .noticeText
            = QStringLiteral("Sayloft was not running, so it started first. It runs now in the tray: point at text and "
                             "hold the reading key, or choose the action again.") };
    case RemoteCommand::Stop:
    case RemoteCommand::PauseResume:
        break;
    }
    return {};
}

int run(int argc, char** argv, RemoteCommand command, bool launch, bool verbose)
{
    SingleInstance::Delivery delivery = SingleInstance::Delivery::NotRunning;
    {
        // Gone before the tray application makes its own.
        QCoreApplication app(argc, argv);
        SingleInstance instance(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        delivery = instance.deliver(command);
    }
    switch (delivery) {
    case SingleInstance::Delivery::Delivered:
        return 0;
    case SingleInstance::Delivery::NotRunning:
        if (launch) {
            return ApplicationMode::run(argc, argv, verbose, command);
        }
        std::fputs("sayloft: Sayloft is not running; start it first (run sayloft without options).\n", stderr);
        return 1;
    case SingleInstance::Delivery::NotTaken:
        break;
    }
    std::fputs("sayloft: the running Sayloft did not take the command; quit it and start it again.\n", stderr);
    return 1;
}

} // namespace sayloft::CommandMode
