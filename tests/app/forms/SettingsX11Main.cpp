#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The settings form over the real hot-key layer: a private X server (started here, stopped on the
// way out) takes the grabs, while the widgets stay on Qt's offscreen platform.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    }
    std::unique_ptr<sayloft::test::XvfbServer> server;
    if (!listing) {
        server = std::make_unique<sayloft::test::XvfbServer>("640x480x24");
        if (!server->becomeDisplay("settings_form_x11_tests")) {
            return 1;
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
