// What the graphics stack takes: the address space, resident memory and threads a process gains
// from making the pane contexts and drawing frames through them, as the viewer does (four
// on-screen contexts, under a display) and as the snapshot does (a surfaceless EGL display, up to
// four panes at once, each on a thread of its own). Prints one line per stage;
// scripts/bench-graphics-memory runs it over a set of LP_NUM_THREADS values.
//
//   graphics_stack_memory viewer|snapshot [side] [pane width] [pane height] [panes at once]

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "PaneContext.h"
#include "Parallel.h"
#include "Process.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace dizerivuz;

namespace {

struct TStatus {
    long SizeKiB = 0, PeakKiB = 0, RssKiB = 0, HwmKiB = 0, Threads = 0;
};

TStatus ReadStatus() {
    const auto figure = [](const char *key) {
        return static_cast<long>(ProcFigure("/proc/self/status", key).value_or(0));
    };
    TStatus s;
    s.SizeKiB = figure("VmSize:");
    s.PeakKiB = figure("VmPeak:");
    s.RssKiB = figure("VmRSS:");
    s.HwmKiB = figure("VmHWM:");
    s.Threads = figure("Threads:");
    return s;
}

void Print(const char *stage, const TStatus &base) {
    const TStatus s = ReadStatus();
    std::printf(
        "%-22s size %+8ld KiB  peak %+8ld KiB  rss %+8ld KiB  hwm %+8ld KiB  threads %+ld\n", stage,
        s.SizeKiB - base.SizeKiB, s.PeakKiB - base.PeakKiB, s.RssKiB - base.RssKiB,
        s.HwmKiB - base.HwmKiB, s.Threads - base.Threads);
    std::fflush(stdout);
}

THeightField Hills(int side) {
    THeightField field;
    field.GridWidth = field.GridHeight = side;
    field.Heights.assign(side, std::vector<Extended>(side));
    field.Normals.assign(side, std::vector<TNormal>(side, TNormal{{0, 1, 0}}));
    field.Colors.assign(side, std::vector<TVertexColor>(side, TVertexColor{0.5f, 0.7f, 0.2f}));
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            field.Heights[x][y] = (x * 7 + y * 3) % 26;
    return field;
}

int Viewer(int argc, char **argv, int side, int width, int height) {
    QGuiApplication app(argc, argv);
    THeightField field = Hills(side);
    const TStatus base = ReadStatus();
    Print("application", base);
    std::array<QWindow, 4> windows;
    std::array<TPaneContext, 4> panes;
    for (int i = 0; i < 4; ++i) {
        windows[i].resize(width, height);
        OpenPaneContext(panes[i], &windows[i]);
        if (!panes[i].RC->isValid()) {
            std::fprintf(stderr, "no context\n");
            return 1;
        }
    }
    Print("four contexts", base);
    for (QWindow &window : windows)
        window.show();
    app.processEvents();
    for (int frame = 0; frame < 5; ++frame) {
        RunFrame({&panes[0], &panes[1], &panes[2], &panes[3]}, field, TCamera{},
                 [] { std::fprintf(stderr, "drawing failed\n"); });
        app.processEvents();
    }
    glFinish();
    Print("five frames", base);
    DoneCurrentPane();
    for (TPaneContext &pane : panes)
        ReleasePaneContext(pane);
    Print("contexts released", base);
    return 0;
}

int Snapshot(int side, int width, int height, int atOnce) {
    THeightField field = Hills(side);
    const TStatus base = ReadStatus();
    {
        const TEglDisplay display;
        Print("display", base);
        const TFrameCenter center = FrameCenter(field);
        // The heaviest panes first, each on a thread of its own but the first.
        RunParts(atOnce, [&](int part) {
            TEglPaneContext context(display, width, height);
            context.MakeCurrent();
            InitPaneState();
            DrawPaneView(context, 3 - part % 3, field, center, TCamera{});
            context.SwapBuffers();
            (void)context.ReadPixels();
            ReleaseEglThread();
        });
        Print((std::to_string(atOnce) + " panes drawn").c_str(), base);
    }
    Print("display ended", base);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const int side = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int width = argc > 3 ? std::atoi(argv[3]) : 640;
    const int height = argc > 4 ? std::atoi(argv[4]) : 480;
    if (std::strcmp(argv[1], "viewer") == 0)
        return Viewer(argc, argv, side, width, height);
    return Snapshot(side, width, height, argc > 5 ? std::atoi(argv[5]) : 2);
}
