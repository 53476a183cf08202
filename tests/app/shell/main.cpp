#include "PrivateDisplayMain.h"

// The services suite builds the real backends, so it runs on its own X server (started here and
// stopped on the way out) and on the private session bus of dbus-run-session. The tray's menu is a
// widget, so the application is a widget one.
int main(int argc, char** argv)
{
    return sayloft::test::runWithPrivateDisplay(
        argc, argv, "services_tests", "1280x1024x24", sayloft::test::TestApplication::Widgets);
}
