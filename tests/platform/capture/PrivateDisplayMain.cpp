/*
 * Serves as the shared main of test suites that need a display. Unless the run only lists tests,
 * it starts a private X server and makes it the display. It then builds the requested Qt
 * application object and runs every Google Test.
 */
#include "PrivateDisplayMain.h"

#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace sayloft::test {

int runWithPrivateDisplay(
    int argc, char** argv, const std::string& suite, const std::string& screen, TestApplication application)
{
    prepareTestEnvironment();
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        // Compares only the option's 18 characters, so any argument beginning with
        // --gtest_list_tests counts as a listing run and no server is started.
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    }
    std::unique_ptr<XvfbServer> server;
    if (!listing) {
        server = std::make_unique<XvfbServer>(screen);
        if (!server->becomeDisplay(suite)) {
            return 1;
        }
    }
    // Declared after the server, so the application is destroyed before the X server stops on
    // return.
    std::unique_ptr<QGuiApplication> app;
    if (application == TestApplication::Widgets) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace sayloft::test
