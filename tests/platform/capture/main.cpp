#include "PrivateDisplayMain.h"

// The capture suite runs against its own X server, started here and stopped on the way out. Qt
// stays on its offscreen platform: it only draws the images the test windows show.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(argc, argv, "capture_tests", "1600x1000x24");
}
