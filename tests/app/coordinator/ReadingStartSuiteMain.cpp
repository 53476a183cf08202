#include "PrivateDisplayMain.h"

// A reading over real components runs on its own X server and on the private session bus of
// dbus-run-session, where the test starts the accessibility bus and the window it reads.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "reading_start_tests", "1280x1280x24");
}
