#include "PrivateDisplayMain.h"

// The settings form over the real hot-key layer: a private X server (started here, stopped on the
// way out) takes the grabs, while the widgets stay on Qt's offscreen platform.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(
        argc, argv, "settings_form_x11_tests", "640x480x24", sayloft::test::TestApplication::Widgets);
}
