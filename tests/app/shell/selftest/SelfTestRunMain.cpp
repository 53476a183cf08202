#include "PrivateDisplayMain.h"

// The real self test runs on a private X server started here, on the private session bus and
// unlocked keyring of the wrapper the suite runs under; the test starts the accessibility bus.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "selftest_run_tests", "1280x1024x24");
}
