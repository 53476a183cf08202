#include "PrivateDisplayMain.h"

// The end-to-end suite runs on its own X server and on the private session bus of
// dbus-run-session, where the tests start the accessibility bus and the windows they read.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "e2e_tests", "1280x1024x24");
}
