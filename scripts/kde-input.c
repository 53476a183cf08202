/* Moves the pointer and presses keys in a KWin session, as a person at its keyboard would, through
 * KWin's fake-input protocol (the one its remote-desktop portal uses). For the KDE walk of
 * wayland-walk.sh, where no other tool reaches KWin's input:
 *   kde-input move X Y          the pointer to X,Y in the session's coordinates
 *   kde-input click             the left button, pressed and released
 *   kde-input keys CODE...      evdev key codes pressed in order, then released in reverse
 *   kde-input hold MS CODE...   the same, with the keys held MS milliseconds
 * Built by the walk: wayland-scanner makes the protocol's code from plasma-wayland-protocols. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = { global, global_remove };

static void pause_ms(long ms)
{
    struct timespec wait = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&wait, NULL);
}

static void keys(struct wl_display* display, char** codes, int count, long held)
{
    for (int i = 0; i < count; ++i) {
        org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)atoi(codes[i]), 1);
        wl_display_roundtrip(display);
        pause_ms(20);
    }
    pause_ms(held);
    for (int i = count - 1; i >= 0; --i) {
        org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)atoi(codes[i]), 0);
        wl_display_roundtrip(display);
        pause_ms(20);
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: kde-input move X Y | click | keys CODE... | hold MS CODE...\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kde-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "kde-input: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "Sayloft walk", "moves the pointer and presses keys for a walk");
    if (strcmp(argv[1], "move") == 0 && argc == 4) {
        org_kde_kwin_fake_input_pointer_motion_absolute(
            fake, wl_fixed_from_double(atof(argv[2])), wl_fixed_from_double(atof(argv[3])));
    } else if (strcmp(argv[1], "click") == 0) {
        org_kde_kwin_fake_input_button(fake, 0x110, 1); /* BTN_LEFT */
        wl_display_roundtrip(display);
        pause_ms(30);
        org_kde_kwin_fake_input_button(fake, 0x110, 0);
    } else if (strcmp(argv[1], "keys") == 0 && argc > 2) {
        keys(display, argv + 2, argc - 2, 30);
    } else if (strcmp(argv[1], "hold") == 0 && argc > 3) {
        keys(display, argv + 3, argc - 3, atol(argv[2]));
    } else {
        fprintf(stderr, "kde-input: unknown command %s\n", argv[1]);
        return 2;
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
