#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// The setup guide's suite on a real accessibility bus: it runs on the private session bus of
// dbus-run-session, and each test starts the bus launcher it reads. Widgets stay offscreen.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
