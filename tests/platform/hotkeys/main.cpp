#include "PrivateDisplayMain.h"

// The hot-key suite grabs keys on its own X server (started here, stopped on the way out) and
// types on it with xdotool. Qt stays on its offscreen platform: the grabs go through a connection
// of their own.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "hotkeys_tests", "640x480x24");
}
