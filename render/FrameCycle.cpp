#include "FrameCycle.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <exception>

namespace dizerivuz {

TDrawMode PaneMode(int pane) {
    switch (pane) {
    case 1:
        return TDrawMode::Wireframe;
    case 2:
        return TDrawMode::Lit;
    case 3:
        return TDrawMode::LitColored;
    default:
        return TDrawMode::Colored;
    }
}

TFrameCenter FrameCenter(const THeightField &field) {
    if (field.GridWidth > 0 && field.GridHeight > 0)
        return {field.GridWidth / 2, field.GridHeight / 2, 12};
    return {};
}

void InitPaneState() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
}

void SetupPaneView(int pixelWidth, int pixelHeight, const TCamera &camera) {
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A pane of zero height gives an infinite aspect; GLU then leaves the matrix as it is.
    gluPerspective(30, static_cast<double>(pixelWidth) / static_cast<double>(pixelHeight), 1,
                   10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, static_cast<GLfloat>(-camera.Distance));
    glRotatef(static_cast<GLfloat>(camera.AngleX), 1, 0, 0);
    glRotatef(static_cast<GLfloat>(camera.AngleY), 0, 1, 0);
}

bool DrawPaneView(TPaneBinding &pane, int i, const THeightField &field, const TFrameCenter &center,
                  const TCamera &camera) {
    pane.MakeCurrent();
    SetupPaneView(pane.PixelWidth(), pane.PixelHeight(), camera);
    try {
        if (!TooSmallToDraw(field))
            DrawRelief(PaneMode(i), field, center);
    } catch (...) {
        return false;
    }
    return true;
}

void RunFrame(const std::array<TPaneBinding *, 4> &panes, THeightField &field,
              const TCamera &camera, const std::function<void()> &onDrawFailure) {
    const TFrameCenter center = FrameCenter(field);
    for (int i = 1; i <= 4; ++i) {
        TPaneBinding &pane = *panes[i - 1];
        if (!DrawPaneView(pane, i, field, center, camera)) {
            field.GridWidth = 0;
            field.GridHeight = 0;
            onDrawFailure();
            // The message box's loop may have run other frames on other contexts.
            pane.MakeCurrent();
        }
        pane.SwapBuffers();
    }
}

} // namespace dizerivuz
