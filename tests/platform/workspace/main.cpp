#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The workspace suite reads the active window of its own X server (started here, stopped on the
// way out). Qt stays on its offscreen platform: the workspace opens a connection of its own.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    std::unique_ptr<sayloft::test::XvfbServer> server;
    if (!listing) {
        server = std::make_unique<sayloft::test::XvfbServer>("640x480x24");
        if (server->displayName().empty()) {
            std::fprintf(stderr, "workspace_tests: Xvfb could not start\n");
            return 1;
        }
        setenv("DISPLAY", server->displayName().c_str(), 1);
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
