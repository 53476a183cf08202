// The GSettings module: GNOME's custom shortcuts and GIO, loaded by the program only in a GNOME
// session on Wayland, where it sets up a reading key through them.
#include "desktop/GSettingsCustomShortcuts.h"

extern "C" __attribute__((visibility("default"))) sayloft::CustomShortcuts* sayloftCreateCustomShortcuts()
{
    return new sayloft::GSettingsCustomShortcuts();
}
