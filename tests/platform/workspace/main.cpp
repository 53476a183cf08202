#include "PrivateDisplayMain.h"

// The workspace suite reads the active window of its own X server (started here, stopped on the
// way out). Qt stays on its offscreen platform: the workspace opens a connection of its own.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "workspace_tests", "640x480x24");
}
