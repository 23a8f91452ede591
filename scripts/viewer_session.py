"""The viewer under test as a user meets it, for the viewer benchmarks: the screen read with
XGetImage, keys sent with XTEST, windows found with xdotool, and a session that starts the viewer
and loads a picture through its open dialog. Needs an X display (the scripts start an Xvfb)."""
import ctypes
import subprocess
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)
ZPixmap, AllPlanes = 2, 0xFFFFFFFF


def grab(region):
    """Rows of 32-bit pixels of a screen region (x, y, w, h), as bytes per row."""
    x, y, w, h = region
    pointer = x11.XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap)
    image = XImage.from_address(pointer)
    rows = [ctypes.string_at(image.data + r * image.bytes_per_line, w * 4) for r in range(h)]
    x11.XFree(image.data)
    x11.XFree(pointer)
    return rows


def keycode(name):
    return x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))


def press(*names):
    codes = [keycode(n) for n in names]
    for c in codes:
        xtst.XTestFakeKeyEvent(display, c, 1, 0)
    for c in reversed(codes):
        xtst.XTestFakeKeyEvent(display, c, 0, 0)
    x11.XFlush(display)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def wait_until(condition, limit, step=0.005, what="the viewer"):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return time.monotonic()
        time.sleep(step)
    raise SystemExit("gave up waiting %.0f s for %s" % (limit, what))


class Session:
    """The viewer started, its window found and the picture loaded through the open dialog and
    drawn: chosen is when the Return that closed the dialog was sent, first_frame when pane 4
    (the last of a frame) first showed the picture."""

    def __init__(self, viewer, picture):
        self.process = subprocess.Popen([viewer], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = xdotool("search", "--sync", "--onlyvisible", "--pid",
                              str(self.process.pid)).split()[0]
        time.sleep(1.0)
        geometry = dict(line.split("=") for line in
                        xdotool("getwindowgeometry", "--shell", self.window).split())
        x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        self.origin = (x, y)
        # Inside pane 4 (bottom right) and the control strip (sliders and captions).
        self.pane = (x + int(w * 0.62), y + int(h * 0.62), int(w * 0.33), int(h * 0.33))
        self.strip = (x, y, 196, int(h * 0.4))
        xdotool("windowfocus", "--sync", self.window)
        press("Control_L", "o")
        dialog = xdotool("search", "--sync", "--onlyvisible", "--name", "Открыть").split()[0]
        xdotool("windowfocus", "--sync", dialog)
        time.sleep(0.5)
        xdotool("type", "--delay", "5", picture)
        time.sleep(0.5)
        # The first Return may only take the completer's choice: the one the dialog goes with
        # chose the picture. The dialog covered part of pane 4: what is there once it has gone
        # stays until the first frame.
        for _ in range(3):
            self.chosen = time.monotonic()
            press("Return")
            end = self.chosen + 0.7
            while time.monotonic() < end and self.dialog_open():
                time.sleep(0.01)
            if not self.dialog_open():
                break
        stale = grab(self.pane)
        self.first_frame = wait_until(lambda: grab(self.pane) != stale, 600, 0.02,
                                      "the picture to show")
        # Without a window manager the keyboard focus went with the dialog.
        xdotool("windowfocus", "--sync", self.window)

    def dialog_open(self):
        return bool(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Открыть"],
                                   capture_output=True).stdout.strip())

    def gone(self):
        return self.process.poll() is not None
