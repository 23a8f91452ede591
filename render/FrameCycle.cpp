#include "FrameCycle.h"

#include "CameraCalls.h"
#include "DrawModes.h"

#include <GL/gl.h>

#include <cstring>
#include <exception>
#include <vector>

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

bool DrawsRelief(const THeightField &field) {
    return field.GridWidth >= MinDrawnSide && field.GridHeight >= MinDrawnSide;
}

void InitPaneState() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
}

void ReadDrawnPixels(int width, int height, unsigned char *topLeft, std::ptrdiff_t bytesPerLine) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(bytesPerLine / 4));
    // 0xAARRGGBB in a native word is RGB32's own layout on every byte order.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, topLeft);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL's rows run bottom to top: turn the rows over in place.
    const std::size_t bytes = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> swap(bytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char *a = topLeft + top * bytesPerLine;
        unsigned char *b = topLeft + bottom * bytesPerLine;
        std::memcpy(swap.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, swap.data(), bytes);
    }
}

void SetupPaneView(int pixelWidth, int pixelHeight, const TCamera &camera) {
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(pixelWidth, pixelHeight, camera.Far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    MultiplyCamera(camera);
}

bool DrawPaneView(TPaneBinding &pane, int i, const THeightField &field, const TFrameCenter &center,
                  const TCamera &camera) {
    pane.MakeCurrent();
    SetupPaneView(pane.PixelWidth(), pane.PixelHeight(), camera);
    try {
        if (DrawsRelief(field)) {
            TGlBackend gl;
            WithHeightScale(gl, camera, [&] { DrawRelief(PaneMode(i), field, center); });
        }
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
        if (!pane.Drawable())
            continue;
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
