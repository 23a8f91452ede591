#pragma once

#include "PaneBinding.h"

#include <QSurfaceFormat>

class QOpenGLContext;
class QWindow;

namespace dizerivuz {

// One pane of the main window: its native OpenGL surface and its own context.
struct TPaneContext final : TPaneBinding {
    QWindow *DC = nullptr;
    QOpenGLContext *RC = nullptr;
    // False when its context could not be created or made current when it was opened; the pane
    // then stays as the window system shows it, and nothing is drawn or swapped on it.
    bool Usable = false;
    // The last MakeCurrent succeeded. It fails now and then (a closed window's surfaces), and
    // then leaves no context current, so that no other pane's is drawn on, and nothing swapped.
    bool Current = false;

    void MakeCurrent() override;
    int PixelWidth() const override;
    int PixelHeight() const override;
    // Skipped while the surface is not exposed: there is nothing on screen to show it on.
    void SwapBuffers() override;
    bool Drawable() const override { return Usable; }
};

// Fixed-function drawing needs a compatibility context; the depth buffer is asked for so that
// depth testing removes hidden surfaces. No vsync: the frame timer sets the pace.
QSurfaceFormat PanePixelFormat();

// Gives the surface its pixel format and native window, once, before its context is created.
void SetPanePixelFormat(QWindow *surface);

// Binds the pane to the surface, creates its context, makes it current and sets the state every
// pane keeps for life (depth test, black clear colour). False, with the pane not usable, when
// the context could not be created or made current.
bool OpenPaneContext(TPaneContext &pane, QWindow *surface);

// Leaves no context current, whichever pane's it was.
void DoneCurrentPane();

// Deletes the pane's context and lets go of its surface's native window.
void ReleasePaneContext(TPaneContext &pane);

} // namespace dizerivuz
