#!/usr/bin/python3
# A GTK 3 text view for the Wayland suite: its window title and text come from the command line.
# It prints "ready" once shown with the text view focused, then takes commands, one a line, and
# answers each with "ok": "select FROM TO" highlights the text between the two character offsets,
# "caret AT" puts the text cursor there with nothing highlighted; "place AT" answers, instead of "ok",
# where the character at that offset shows in the window: "X Y" from the window's top-left; "pointer"
# answers "in" while the pointer is over the window (as the compositor told it), else "out".
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1])
window.set_default_size(600, 400)
view = Gtk.TextView()
view.set_wrap_mode(Gtk.WrapMode.WORD)
buffer = view.get_buffer()
buffer.set_text(sys.argv[2])
window.add(view)
window.connect("destroy", Gtk.main_quit)


def command(source, condition):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    words = line.split()
    if words and words[0] == "select":
        buffer.select_range(buffer.get_iter_at_offset(int(words[1])), buffer.get_iter_at_offset(int(words[2])))
    elif words and words[0] == "caret":
        buffer.place_cursor(buffer.get_iter_at_offset(int(words[1])))
    elif words and words[0] == "place":
        box = view.get_iter_location(buffer.get_iter_at_offset(int(words[1])))
        x, y = view.buffer_to_window_coords(Gtk.TextWindowType.WIDGET, box.x + box.width // 2,
                                            box.y + box.height // 2)
        x, y = view.translate_coordinates(window, x, y)
        print("%d %d" % (x, y), flush=True)
        return True
    elif words and words[0] == "pointer":
        window_under, _, _ = Gdk.Display.get_default().get_default_seat().get_pointer().get_window_at_position()
        print("in" if window_under is not None else "out", flush=True)
        return True
    print("ok", flush=True)
    return True


def shown(*_):
    view.grab_focus()
    print("ready", flush=True)
    return False


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
window.connect("map-event", shown)
window.show_all()
Gtk.main()
