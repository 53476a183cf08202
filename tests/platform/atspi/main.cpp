#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The AT-SPI suite runs on its own X server (started here, stopped on the way out) and on the
// private session bus of dbus-run-session; the tests start the accessibility bus and the programs
// they read. This process itself stays on Qt's offscreen platform.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    }
    std::unique_ptr<sayloft::test::XvfbServer> server;
    if (!listing) {
        server = std::make_unique<sayloft::test::XvfbServer>("1280x1024x24");
        if (!server->becomeDisplay("atspi_tests")) {
            return 1;
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
