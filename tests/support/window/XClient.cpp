#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace dizerivuz::testx {

namespace {

struct TDisplay {
    Display *Handle = XOpenDisplay(nullptr);
    ~TDisplay() {
        if (Handle)
            XCloseDisplay(Handle);
    }
};

bool HasPid(Display *display, Window window, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    const bool match = data && format == 32 && count == 1 &&
                       static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data)) == pid;
    if (data)
        XFree(data);
    return match;
}

bool HasTitle(Display *display, Window window, const char *title) {
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, nameAtom, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    const bool match =
        data && format == 8 && std::string(reinterpret_cast<const char *>(data), count) == title;
    if (data)
        XFree(data);
    return match;
}

} // namespace

unsigned long FindViewableWindowOf(pid_t pid, const char *title) {
    TDisplay display;
    if (!display.Handle)
        return 0;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display.Handle, DefaultRootWindow(display.Handle), &root, &parent, &children,
                    &count))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display.Handle, children[i], &attributes) &&
            attributes.map_state == IsViewable && HasPid(display.Handle, children[i], pid) &&
            (!title || HasTitle(display.Handle, children[i], title)))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

bool SendDeleteWindow(unsigned long window) {
    TDisplay display;
    if (!display.Handle)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.Handle, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.Handle, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display.Handle, window, False, NoEventMask, &event) != 0;
    XSync(display.Handle, False);
    return sent;
}

bool SendKey(unsigned long window, const char *keysym, unsigned modifiers) {
    TDisplay display;
    if (!display.Handle)
        return false;
    const KeySym symbol = XStringToKeysym(keysym);
    const KeyCode code = XKeysymToKeycode(display.Handle, symbol);
    if (symbol == NoSymbol || code == 0)
        return false;
    bool sent = true;
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display.Handle;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display.Handle);
        event.xkey.time = CurrentTime;
        event.xkey.keycode = code;
        event.xkey.state = modifiers;
        event.xkey.same_screen = True;
        const long mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
        sent = XSendEvent(display.Handle, window, True, mask, &event) != 0 && sent;
    }
    XSync(display.Handle, False);
    return sent;
}

bool FocusWindow(unsigned long window) {
    TDisplay display;
    if (!display.Handle)
        return false;
    XSetInputFocus(display.Handle, window, RevertToParent, CurrentTime);
    XSync(display.Handle, False);
    return true;
}

bool ResizeWindow(unsigned long window, unsigned width, unsigned height) {
    TDisplay display;
    if (!display.Handle)
        return false;
    XResizeWindow(display.Handle, window, width, height);
    XSync(display.Handle, False);
    return true;
}

bool Answers(unsigned long window, std::chrono::milliseconds limit) {
    TDisplay display;
    if (!display.Handle)
        return false;
    Display *d = display.Handle;
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The answer goes to the root window, for whoever watches its structure.
    XSelectInput(d, root, StructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    const long stamp = 424242; // told apart from any other ping by its time and window
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    if (!XSendEvent(d, window, False, NoEventMask, &event))
        return false;
    XFlush(d);
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (XPending(d)) {
            XEvent answer;
            XNextEvent(d, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                static_cast<Atom>(answer.xclient.data.l[0]) == ping &&
                answer.xclient.data.l[1] == stamp &&
                static_cast<unsigned long>(answer.xclient.data.l[2]) == window)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{ConnectionNumber(d), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

std::size_t CountPixels(unsigned long window,
                        const std::function<bool(unsigned r, unsigned g, unsigned b)> &match) {
    TDisplay display;
    if (!display.Handle)
        return 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.Handle, window, &attributes))
        return 0;
    // Through the root window, so that the panes' own windows are read as shown.
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display.Handle, window, DefaultRootWindow(display.Handle), 0, 0, &x, &y,
                          &child);
    // Only what lies on the screen can be read.
    const int screenWidth = DisplayWidth(display.Handle, DefaultScreen(display.Handle));
    const int screenHeight = DisplayHeight(display.Handle, DefaultScreen(display.Handle));
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int width = std::min(x + attributes.width, screenWidth) - left;
    const int height = std::min(y + attributes.height, screenHeight) - top;
    if (width <= 0 || height <= 0)
        return 0;
    XImage *image =
        XGetImage(display.Handle, DefaultRootWindow(display.Handle), left, top,
                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    std::size_t count = 0;
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            if (match((pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                      pixel & image->blue_mask))
                ++count;
        }
    XDestroyImage(image);
    return count;
}

} // namespace dizerivuz::testx
