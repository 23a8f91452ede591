/*
 * Joins a QWindow to its own QOpenGLContext and carries the pair from opening through each frame
 * to release. MakeCurrent records its outcome in Current, and SwapBuffers relies on that flag, so
 * a frame must make its pane current before swapping.
 */
#include "PaneContext.h"

#include "FrameCycle.h"

#include <QOpenGLContext>
#include <QWindow>
#include <QtMath>

namespace dizerivuz {

namespace {

int DevicePixels(int logical, qreal ratio) {
    return qRound(logical * ratio);
}

} // namespace

// A pane without a context (no memory for the driver) draws nowhere.
void TPaneContext::MakeCurrent() {
    // Usable is tested first because RC is null before opening and after release.
    Current = Usable && RC->makeCurrent(DC);
    if (!Current)
        DoneCurrentPane();
}

int TPaneContext::PixelWidth() const {
    return DevicePixels(DC->width(), DC->devicePixelRatio());
}

int TPaneContext::PixelHeight() const {
    return DevicePixels(DC->height(), DC->devicePixelRatio());
}

void TPaneContext::SwapBuffers() {
    if (Current && DC->isExposed())
        RC->swapBuffers(DC);
}

QSurfaceFormat PanePixelFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(24);
    format.setSwapInterval(0);
    return format;
}

void SetPanePixelFormat(QWindow *surface) {
    surface->setSurfaceType(QSurface::OpenGLSurface);
    surface->setFormat(PanePixelFormat());
    surface->create();
}

bool OpenPaneContext(TPaneContext &pane, QWindow *surface) {
    pane.DC = surface;
    SetPanePixelFormat(pane.DC);
    pane.RC = new QOpenGLContext;
    pane.RC->setFormat(pane.DC->requestedFormat());
    pane.Usable = pane.RC->create();
    pane.MakeCurrent();
    // A context that was created but cannot be made current counts as unusable too, since GL state
    // can only be set on a current one.
    pane.Usable = pane.Current;
    if (pane.Usable)
        InitPaneState();
    return pane.Usable;
}

void DoneCurrentPane() {
    if (QOpenGLContext *current = QOpenGLContext::currentContext())
        current->doneCurrent();
}

void ReleasePaneContext(TPaneContext &pane) {
    // The context goes before the native window it draws on. The QWindow object itself is not
    // deleted, and a second release finds only null pointers and does nothing.
    delete pane.RC;
    pane.RC = nullptr;
    pane.Usable = pane.Current = false;
    if (pane.DC)
        pane.DC->destroy();
    pane.DC = nullptr;
}

} // namespace dizerivuz
