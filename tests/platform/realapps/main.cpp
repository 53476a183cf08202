#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace sayloft::test {
void startRealDesktop();
void stopRealDesktop();
} // namespace sayloft::test

// The real-applications suite runs on its own X server (kept with -noreset, see RealDesktop) and on
// the private session bus of dbus-run-session; the desktop starts the accessibility bus and a
// window manager, the tests start the programs. This process itself stays on Qt's offscreen
// platform.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("1600x1000x24");
    if (!server.becomeDisplay("realapps_tests")) {
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    sayloft::test::startRealDesktop();
    const int result = RUN_ALL_TESTS();
    sayloft::test::stopRealDesktop();
    return result;
}
