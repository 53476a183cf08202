#!/usr/bin/python3
"""Looks at a headless KWin session for the KDE walk of wayland-walk.sh:
  kde-desktop.py shot FILE     a PNG of the whole screen, the pointer drawn in, through KWin's
                               ScreenShot2 interface (KWin must run with
                               KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1: this is no desktop program)
Input (pointer and keys) goes through kde-input, built from kde-input.c."""
import os
import struct
import sys
import zlib

from gi.repository import Gio, GLib


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION)


def png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def shot(path):
    bus = session_bus()
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    handle = fds.append(write_end)
    os.close(write_end)
    options = {"include-cursor": GLib.Variant("b", True), "native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
        GLib.Variant("(a{sv}h)", (options, handle)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000,
        fds, None)
    fds = None  # KWin holds its own copy of the write end; ours must go for the read to end
    info = reply.unpack()[0]
    data = b""
    with os.fdopen(read_end, "rb") as pipe:
        while True:
            part = pipe.read(1 << 20)
            if not part:
                break
            data += part
    width, height, stride = info["width"], info["height"], info["stride"]
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        # QImage's 32-bit formats keep each pixel as one native-endian word: B G R A in memory.
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    png(path, width, height, rows)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "shot":
        shot(sys.argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
