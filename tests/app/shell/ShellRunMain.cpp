#include "PrivateDisplayMain.h"

// The real program runs on a private X server started here and on the private session bus of the
// wrapper the suite runs under (dbus-run-session).
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "shell_run_tests", "1280x800x24");
}
