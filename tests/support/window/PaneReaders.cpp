#include "PaneReaders.h"

#include "HookedPanes.h"

#include <GL/gl.h>

#include <QScreen>
#include <QWindow>

namespace dizerivuz {

namespace {

// The picture in the back buffer of the current context, top row first.
QImage ReadBackBuffer(int width, int height) {
    QImage frame(width, height, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage GrabPaneFromScreen(TfrmQuorlex &form, int i) {
    QWindow *surface = form.Pane(i).DC;
    return surface->screen()
        ->grabWindow(surface->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

std::array<QImage, 4> ReadPanesFromScreen(TfrmQuorlex &form,
                                          const std::function<void()> &runFrame) {
    runFrame();
    std::array<QImage, 4> panes;
    for (int i = 1; i <= 4; ++i)
        panes[i - 1] = GrabPaneFromScreen(form, i);
    return panes;
}

std::array<QImage, 4> ReadPanesFromBackBuffers(TfrmQuorlex &form,
                                               const std::function<void()> &runFrame) {
    std::array<QImage, 4> panes;
    THookedPanes hooked(form);
    for (int i = 1; i <= 4; ++i) {
        TPaneBinding &pane = form.Pane(i);
        hooked.Pane(i).BeforeSwap = [&panes, &pane, i] {
            panes[i - 1] = ReadBackBuffer(pane.PixelWidth(), pane.PixelHeight());
        };
    }
    runFrame();
    return panes;
}

} // namespace dizerivuz
