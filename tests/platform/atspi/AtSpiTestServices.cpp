// Starts what an AT-SPI test runs on: a private X server, the accessibility bus and our test
// window. Then prints "ready" and its test home on one line, and waits until its standard input
// ends. A test kills it with SIGKILL to check that nothing it started outlives it.

#include "AtSpiTestSession.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("640x480x24");
    if (!server.becomeDisplay("atspi_test_services")) {
        return 1;
    }
    QCoreApplication app(argc, argv);
    sayloft::test::AtSpiTestSession session;
    if (!session.error().isEmpty()) {
        std::fprintf(stderr, "atspi_test_services: %s\n", qPrintable(session.error()));
        return 1;
    }
    const auto window = session.startQtWindow();
    if (!window) {
        std::fprintf(stderr, "atspi_test_services: the test window did not start\n");
        return 1;
    }
    std::cout << "ready " << std::getenv("HOME") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}
