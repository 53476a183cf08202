// Holds a pointer device on the session's wlroots compositor until stopped, for walks through a
// headless sway, whose seat has none: prints "ready" once the compositor made it.
#include "VirtualPointer.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    const sayloft::test::VirtualPointer device;
    if (!device.isReady()) {
        std::fputs("virtual_pointer: the compositor made no pointer device\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
