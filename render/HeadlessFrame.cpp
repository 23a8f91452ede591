#include "HeadlessFrame.h"

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "Process.h"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>

namespace dizerivuz {

QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed) {
    const TEglDisplay display;
    return RenderSnapshot(display, field, width, height, camera, pane, drawFailed);
}

QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed) {
    drawFailed = false;
    const std::array<TTile, 4> tiles = PaneTiles(width, height);
    const auto tileOf = [&](int i) {
        return pane == 0 ? tiles[i - 1] : TTile{0, 0, width, height};
    };
    const TFrameCenter center = FrameCenter(field);
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        throw std::bad_alloc();
    uchar *const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();

    // Only the panes written are drawn. Two groups run side by side, the heaviest pane with the
    // lightest (3 and 1) against the middle two; within a group one pane at a time, each context
    // gone before the next is made. The driver so holds the buffers of two panes at most beside
    // the grids, and the record is only read until both are done.
    const std::array<std::array<int, 2>, 2> groups{{{3, 1}, {2, 4}}};
    std::array<bool, 4> failed{};
    std::array<std::exception_ptr, 2> errors;
    const auto drawGroup = [&](int g) {
        try {
            for (int i : groups[g]) {
                if (pane != 0 && pane != i)
                    continue;
                const TTile tile = tileOf(i);
                {
                    TEglPaneContext context(display, tile.Width, tile.Height);
                    context.MakeCurrent();
                    InitPaneState();
                    // The frame's own pane step, on a context of its own.
                    failed[i - 1] = !DrawPaneView(context, i, field, center, camera);
                    context.SwapBuffers();
                    context.ReadPixelsInto(bits + tile.Y * stride + tile.X * 4, stride);
                }
                // The driver frees a pane's scenes and buffers with its context, but the
                // allocator keeps the pages: hand them back before the next pane adds its own.
                ReturnFreedMemory();
            }
        } catch (...) {
            errors[g] = std::current_exception();
        }
    };
    // Without a thread of its own, the second group follows the first.
    std::thread second = pane == 0 ? EglThread([&] { drawGroup(1); }) : std::thread();
    drawGroup(0);
    if (second.joinable())
        second.join();
    else
        drawGroup(1);
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);

    // As in the window: the first failure clears the dimensions, and the panes after it draw
    // nothing.
    for (int i = 1; i <= 4; ++i) {
        if (!failed[i - 1])
            continue;
        drawFailed = true;
        field.GridWidth = 0;
        field.GridHeight = 0;
        for (int later = i + 1; later <= 4 && pane == 0; ++later) {
            const TTile &t = tiles[later - 1];
            for (int row = t.Y; row < t.Y + t.Height; ++row)
                std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(row)) + t.X, t.Width,
                            qRgb(0, 0, 0));
        }
        break;
    }
    return picture;
}

} // namespace dizerivuz
