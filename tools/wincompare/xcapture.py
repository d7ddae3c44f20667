#!/usr/bin/env python3
"""Captures the editor that plughost.exe opens under wine, from the X server's side.

    xcapture.py WIDTH HEIGHT OUT.png [TIMEOUT]

Wine keeps the GL drawable of a child window in an X window of its own, which
neither its GDI nor the X screen shows; this waits (up to TIMEOUT seconds) for a
mapped X window of exactly WIDTH x HEIGHT with anything drawn in it, lets a few
more frames come, and writes what it shows as an RGB PNG. It talks to the X
server of $DISPLAY through libX11 (ctypes), so it needs no package of its own.
Exit status 0 with the picture written, 1 when no such window appeared.
"""
import ctypes
import struct
import sys
import time
import zlib

X = ctypes.CDLL("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XGetPixel.restype = ctypes.c_ulong
X.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

X.XSetErrorHandler.restype = ctypes.c_void_p
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
X.XSetErrorHandler(ERROR_HANDLER)  # windows come and go while we look
Z_PIXMAP, ALL_PLANES, IS_VIEWABLE = 2, 0xFFFFFFFF, 2


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]


def windows(display, window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not X.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return
    ids = [children[i] for i in range(count.value)]
    if children:
        X.XFree(children)
    for w in ids:
        yield w
        yield from windows(display, w)


def image(display, window, width, height):
    img = X.XGetImage(display, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
    if not img:
        return None
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            p = X.XGetPixel(img, x, y)
            row += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255))
        rows.append(bytes(row))
    return rows


def drawn(display, window, width, height):
    """Whether a few sample pixels show anything but black."""
    for fx, fy in ((0.5, 0.5), (0.1, 0.1), (0.9, 0.9)):
        img = X.XGetImage(display, window, int(width * fx), int(height * fy), 1, 1, ALL_PLANES, Z_PIXMAP)
        if img and X.XGetPixel(img, 0, 0) & 0xFFFFFF:
            return True
    return False


def find(display, width, height):
    for w in windows(display, X.XDefaultRootWindow(display)):
        a = Attributes()
        if (X.XGetWindowAttributes(display, w, ctypes.byref(a)) and a.map_state == IS_VIEWABLE
                and a.width == width and a.height == height and drawn(display, w, width, height)):
            return w
    return None


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    timeout = float(sys.argv[4]) if len(sys.argv) > 4 else 30.0
    display = X.XOpenDisplay(None)
    if not display:
        print("xcapture: no X display", file=sys.stderr)
        return 1
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        w = find(display, width, height)
        if w:
            time.sleep(0.5)  # the meters' next frames
            rows = image(display, w, width, height)
            if rows:
                write_png(out, width, height, rows)
                return 0
        time.sleep(0.1)
    print(f"xcapture: no drawn {width}x{height} window within {timeout:g} s", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
