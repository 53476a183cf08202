#include "shell/CommandMode.h"

#include "shell/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

namespace sayloft::CommandMode {

int run(int argc, char** argv, RemoteCommand command)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    switch (instance.deliver(command)) {
    case SingleInstance::Delivery::Delivered:
        return 0;
    case SingleInstance::Delivery::NotRunning:
        std::fputs("sayloft: Sayloft is not running; start it first (run sayloft without options).\n", stderr);
        return 1;
    case SingleInstance::Delivery::NotTaken:
        break;
    }
    std::fputs("sayloft: the running Sayloft did not take the command; quit it and start it again.\n", stderr);
    return 1;
}

} // namespace sayloft::CommandMode
