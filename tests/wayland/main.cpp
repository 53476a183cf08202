#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// The Wayland suite runs inside the headless sway session of run-in-sway.sh, on its private session
// bus, where the tests start the accessibility bus and the programs they read.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
