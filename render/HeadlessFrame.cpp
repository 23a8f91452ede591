#include "HeadlessFrame.h"

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "Parallel.h"
#include "Process.h"

#include <algorithm>
#include <new>

namespace dizerivuz {

std::vector<std::vector<int>> PaneGroups(int threads) {
    switch (std::clamp(threads, 1, MostPanesAtOnce)) {
    case 1:
        return {{1, 2, 3, 4}};
    case 2:
        return {{3, 1}, {2, 4}};
    case 3:
        return {{3}, {2}, {4, 1}};
    default:
        return {{3}, {2}, {4}, {1}};
    }
}

QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed, int threads) {
    const TEglDisplay display;
    return RenderSnapshot(display, field, width, height, camera, pane, drawFailed, threads);
}

QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed, int threads) {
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

    // Only the panes written are drawn, each thread's one at a time, so that the driver holds
    // the buffers of one pane per thread beside the grids. The record is only read until all
    // are done.
    const std::vector<std::vector<int>> groups =
        pane == 0 ? PaneGroups(threads) : std::vector<std::vector<int>>{{pane}};
    std::array<bool, 4> failed{};
    RunParts(static_cast<int>(groups.size()), [&](int g) {
        // The thread's EGL state goes with its last pane, also when one fails.
        const struct TRelease {
            ~TRelease() { ReleaseEglThread(); }
        } release;
        const std::vector<int> &group = groups[static_cast<std::size_t>(g)];
        for (std::size_t k = 0; k < group.size(); ++k) {
            const int i = group[k];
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
            // The driver frees a pane's scenes and buffers with its context, but the allocator
            // keeps the pages: hand them back before the thread's next pane adds its own.
            if (k + 1 < group.size())
                ReturnFreedMemory();
        }
    });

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
