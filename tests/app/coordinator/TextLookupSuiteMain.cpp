#include "PrivateDisplayMain.h"

// The lookup over real components runs on its own X server and on the private session bus of
// dbus-run-session, where the tests start the accessibility bus and the windows they read. This
// process itself stays on Qt's offscreen platform.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "text_lookup_tests", "1280x1280x24");
}
