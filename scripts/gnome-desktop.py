#!/usr/bin/env python3
"""Acts as a person at a headless GNOME Shell would, for the walk (scripts/wayland-walk.sh gnome):

    scripts/gnome-pointer.py move X Y     the pointer to (X, Y), in the monitor's pixels
    scripts/gnome-pointer.py click        a click of the left button where the pointer is
    scripts/gnome-pointer.py keys K...    keys pressed together and let go, by their X keysym names
                                          (Escape; Super_L Up); prints the time the first went
                                          down, in seconds since the epoch
    scripts/gnome-desktop.py shot FILE    a picture of the monitor (with the pointer) into FILE (PNG)
    scripts/gnome-desktop.py share        answers the desktop's screen-sharing dialog: the monitor
                                          chosen, "Remember this selection" kept on, "Share" pressed;
                                          fails when no such dialog is up
    scripts/gnome-desktop.py size APP     prints the size of the first window of the application
                                          named APP on the accessibility bus (WIDTHxHEIGHT); fails
                                          when it shows none

Through the compositor's remote desktop interface (org.gnome.Mutter.RemoteDesktop) on the session
bus: a session lives only as long as the connection that made it, so each run makes one, acts and
ends it. Relative moves need no screen-cast stream: the pointer is first pushed into the bottom-left
corner (the top-left one would open the overview), where the monitor stops it, then moved by
(X, Y - height); the monitor's height is GNOME_WALK_HEIGHT (default 800). The picture comes from the compositor's
own screen cast (org.gnome.Mutter.ScreenCast) through PipeWire, never from the screenshot portal,
so it leaves no file but FILE and asks nobody. The dialog is answered through the accessibility bus.
"""

import os
import signal
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

SERVICE = "org.gnome.Mutter.RemoteDesktop"
BUTTON_LEFT = 0x110  # BTN_LEFT of the kernel's input codes


def call(bus, path, interface, method, arguments=None, reply=None):
    return bus.call_sync(SERVICE, path, interface, method, arguments,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


def shot(bus, path):
    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    screencast = "org.gnome.Mutter.ScreenCast"
    session = bus.call_sync(screencast, "/org/gnome/Mutter/ScreenCast", screencast, "CreateSession",
                            GLib.Variant("(a{sv})", ({},)), GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE,
                            5000, None).unpack()[0]
    stream = bus.call_sync(screencast, session, screencast + ".Session", "RecordMonitor",
                           GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 1)})),
                           GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    nodes = []
    loop = GLib.MainLoop()

    def added(_bus, _sender, _path, _interface, _signal, parameters):
        nodes.append(parameters.unpack()[0])
        loop.quit()

    bus.signal_subscribe(screencast, screencast + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    bus.call_sync(screencast, session, screencast + ".Session", "Start", None, None, Gio.DBusCallFlags.NONE,
                  5000, None)
    GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    try:
        if not nodes:
            print("gnome-desktop: the compositor gave no stream", file=sys.stderr)
            return 1
        Gst.init(None)
        pipeline = Gst.parse_launch("pipewiresrc path=%d num-buffers=1 always-copy=true ! videoconvert ! "
                                    "pngenc ! filesink location=\"%s\"" % (nodes[0], path))
        pipeline.set_state(Gst.State.PLAYING)
        message = pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
        pipeline.set_state(Gst.State.NULL)
        if message is None or message.type != Gst.MessageType.EOS:
            print("gnome-desktop: no picture: %s" % (message.parse_error()[0].message if message else "time-out"),
                  file=sys.stderr)
            return 1
        return 0
    finally:
        bus.call_sync(screencast, session, screencast + ".Session", "Stop", None, None, Gio.DBusCallFlags.NONE,
                      5000, None)


def share():
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def find(node, wanted, depth=0):
        """The nodes under `node` for which `wanted` holds, depth first."""
        if node is None or depth > 40:
            return []
        found = [node] if wanted(node) else []
        for child in range(node.get_child_count()):
            found += find(node.get_child_at_index(child), wanted, depth + 1)
        return found

    def named(node, role, label):
        # A button's name carries its mnemonic too ("_Share Share").
        return node.get_role_name() == role and label in (node.get_name() or "").split()

    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or "portal" not in (application.get_name() or ""):
            continue
        buttons = find(application, lambda node: named(node, "push button", "Share"))
        if not buttons:
            continue
        for monitor_list in find(application, lambda node: node.get_role_name() == "list"):
            rows = find(monitor_list, lambda node: node.get_role_name() == "list item")
            selection = monitor_list.get_selection_iface()
            if rows and selection is not None:
                selection.select_child(0)
            elif rows and rows[0].get_action_iface() is not None:
                rows[0].get_action_iface().do_action(0)
        buttons[0].get_action_iface().do_action(0)
        return 0
    print("gnome-desktop: no screen-sharing dialog is up", file=sys.stderr)
    return 1


def size(name):
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_name() != name or application.get_child_count() < 1:
            continue
        # Under Wayland a window knows its size but not its place on the monitor.
        extents = application.get_child_at_index(0).get_extents(Atspi.CoordType.WINDOW)
        print("%dx%d" % (extents.width, extents.height))
        return 0
    print("gnome-desktop: %s shows no window" % name, file=sys.stderr)
    return 1


def main(argv):
    if len(argv) < 2 or argv[1] not in ("move", "click", "keys", "shot", "share", "size") \
            or (argv[1] == "move" and len(argv) != 4) or (argv[1] in ("shot", "size") and len(argv) != 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if argv[1] == "shot":
        return shot(bus, argv[2])
    if argv[1] == "share":
        return share()
    if argv[1] == "size":
        return size(argv[2])
    session = call(bus, "/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", reply="(o)").unpack()[0]
    interface = SERVICE + ".Session"
    call(bus, session, interface, "Start")
    try:
        if argv[1] == "move":
            x, y = float(argv[2]), float(argv[3])
            bottom = float(os.environ.get("GNOME_WALK_HEIGHT", "800")) - 1
            call(bus, session, interface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-100000.0, 100000.0)))
            call(bus, session, interface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (x, y - bottom)))
            loop = GLib.MainLoop()
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
            loop.run()
        elif argv[1] == "keys":
            keysyms = [Gdk.keyval_from_name(name) for name in argv[2:]]
            print("%.6f" % time.time(), flush=True)
            for keysym in keysyms:
                call(bus, session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, True)))
            for keysym in reversed(keysyms):
                call(bus, session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, False)))
        else:
            for pressed in (True, False):
                call(bus, session, interface, "NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))
    finally:
        call(bus, session, interface, "Stop")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
