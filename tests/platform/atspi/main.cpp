#include "PrivateDisplayMain.h"

// The AT-SPI suite runs on its own X server (started here, stopped on the way out) and on the
// private session bus of dbus-run-session; the tests start the accessibility bus and the programs
// they read. This process itself stays on Qt's offscreen platform.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(
        argc, argv, "atspi_tests", "1280x1024x24", sayloft::test::TestApplication::Widgets);
}
