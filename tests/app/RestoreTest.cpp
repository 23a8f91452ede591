// The restored window under a real window manager (openbox) on a small screen of its own, with
// a panel: its frame lies inside the area the panel leaves.
#include "ProcessWindows.h"

#include <QRect>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

constexpr int ScreenWidth = 1024, ScreenHeight = 600, PanelHeight = 32;

// Waits, however slow the machine, for `done`.
bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

std::vector<long> CardinalProperty(Display *display, Window window, const char *name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// The viewable window of `pid` anywhere below the root (a window manager reparents it).
Window FindClient(Display *display, Window under, pid_t pid) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        const std::vector<long> owner = CardinalProperty(display, children[i], "_NET_WM_PID");
        XWindowAttributes attributes;
        if (owner.size() == 1 && owner[0] == pid &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width > 400)
            found = children[i];
        else
            found = FindClient(display, children[i], pid);
    }
    if (children)
        XFree(children);
    return found;
}

bool Maximised(Display *display, Window window) {
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    for (long atom : CardinalProperty(display, window, "_NET_WM_STATE"))
        if (static_cast<Atom>(atom) == vertical)
            return true;
    return false;
}

// The window's frame on the screen, from its place and the frame the manager drew around it.
QRect FrameOf(Display *display, Window window) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    std::vector<long> extents = CardinalProperty(display, window, "_NET_FRAME_EXTENTS");
    extents.resize(4, 0); // left, right, top, bottom
    return QRect(int(x - extents[0]), int(y - extents[2]), int(width + extents[0] + extents[1]),
                 int(height + extents[2] + extents[3]));
}

class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/openbox", X_OK), 0)
            << "openbox is missing (scripts/install-deps)";
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const std::string screen =
            std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
        // Not under the sanitizers' runtime a sanitized build preloads into its tests.
        const TEnvironmentChanges plain{{"LD_PRELOAD", std::nullopt}};
        Server = std::make_unique<TWindowedProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp"},
            plain);
        close(pipeEnds[1]);
        pollfd ready{pipeEnds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (poll(&ready, 1, 60000) == 1 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        ASSERT_FALSE(number.empty()) << Server->Errors();
        Name = ":" + number;
        TEnvironmentChanges manager = plain;
        manager["DISPLAY"] = Name;
        Manager = std::make_unique<TWindowedProcess>("/usr/bin/openbox", std::vector<std::string>{},
                                                     manager);
        Handle = XOpenDisplay(Name.c_str());
        ASSERT_NE(Handle, nullptr);
        const Window root = DefaultRootWindow(Handle);
        ASSERT_TRUE(WaitFor([&] {
            return !CardinalProperty(Handle, root, "_NET_SUPPORTING_WM_CHECK").empty();
        })) << "openbox did not start";
        // A panel along the bottom, as a desktop's taskbar.
        Panel = XCreateSimpleWindow(Handle, root, 0, ScreenHeight - PanelHeight, ScreenWidth,
                                    PanelHeight, 0, 0, 0);
        const long dock = static_cast<long>(XInternAtom(Handle, "_NET_WM_WINDOW_TYPE_DOCK", False));
        XChangeProperty(Handle, Panel, XInternAtom(Handle, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<const unsigned char *>(&dock), 1);
        const long strut[12] = {0, 0, 0, PanelHeight, 0, 0, 0, 0, 0, 0, 0, ScreenWidth - 1};
        XChangeProperty(Handle, Panel, XInternAtom(Handle, "_NET_WM_STRUT_PARTIAL", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 12);
        // Mapped again until taken: a manager still starting may miss it.
        ASSERT_TRUE(WaitFor([&] {
            XUnmapWindow(Handle, Panel);
            XMapWindow(Handle, Panel);
            XSync(Handle, False);
            std::this_thread::sleep_for(300ms);
            const std::vector<long> area = CardinalProperty(Handle, root, "_NET_WORKAREA");
            return area.size() >= 4 && area[3] == ScreenHeight - PanelHeight;
        })) << "the panel's strut was not taken: work area "
            << [&] {
                   std::string text;
                   for (long v : CardinalProperty(Handle, root, "_NET_WORKAREA"))
                       text += std::to_string(v) + " ";
                   return text;
               }();
    }

    void TearDown() override {
        if (Handle)
            XCloseDisplay(Handle);
        for (TWindowedProcess *process : {Manager.get(), Server.get()})
            if (process && process->Running()) {
                kill(process->Pid(), SIGTERM);
                process->WaitForEnd(30s);
            }
    }

    std::unique_ptr<TWindowedProcess> Server, Manager;
    std::string Name;
    Display *Handle = nullptr;
    Window Panel = 0;
};

TEST_F(RestoreTest, RestoredWindowFitsTheAreaThePanelLeaves) {
    char runtime[] = "/tmp/dizerivuz-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    TWindowedProcess viewer(DIZERIVUZ_VIEWER, {},
                            {{"DISPLAY", Name},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"XDG_RUNTIME_DIR", runtime}});
    const QRect available(0, 0, ScreenWidth, ScreenHeight - PanelHeight);
    Window client = 0;
    ASSERT_TRUE(WaitFor([&] {
        client = FindClient(Handle, DefaultRootWindow(Handle), viewer.Pid());
        return client && Maximised(Handle, client);
    })) << "no maximised window\n"
        << viewer.Errors();
    EXPECT_TRUE(available.contains(FrameOf(Handle, client)));

    // Restored as a pager or the title bar's double click asks the manager to.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(Handle, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 0; // remove
    event.xclient.data.l[1] = long(XInternAtom(Handle, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(Handle, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(Handle, DefaultRootWindow(Handle), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(Handle, False);
    ASSERT_TRUE(WaitFor([&] { return !Maximised(Handle, client); })) << viewer.Errors();
    // Settled: the same frame for a while, and inside the area.
    QRect frame;
    EXPECT_TRUE(WaitFor(
        [&] {
            const QRect before = FrameOf(Handle, client);
            std::this_thread::sleep_for(500ms);
            frame = FrameOf(Handle, client);
            return frame == before && available.contains(frame);
        },
        30s))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " outside " << available.width() << "x" << available.height() << "\n" << viewer.Errors();
    EXPECT_TRUE(viewer.Running());
    rmdir(runtime);
}

} // namespace
} // namespace dizerivuz
