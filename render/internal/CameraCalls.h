#pragma once

#include "Camera.h"
#include "GlBackend.h"

namespace dizerivuz {

// The camera's calls through the given GL. A plain camera makes the sliders' three calls and no
// more; the pan and the height scale add theirs only when they move anything.
template <class GL> void MultiplyCameraWith(GL &gl, const TCamera &camera) {
    gl.Translatef(0, 0, static_cast<GLfloat>(-camera.Distance));
    gl.Rotatef(static_cast<GLfloat>(camera.AngleX), 1, 0, 0);
    gl.Rotatef(static_cast<GLfloat>(camera.AngleY), 0, 1, 0);
    if (camera.HeightScale != 1)
        gl.Scalef(1, static_cast<GLfloat>(camera.HeightScale), 1);
    if (camera.PanX != 0 || camera.PanZ != 0)
        gl.Translatef(static_cast<GLfloat>(-camera.PanX), 0, static_cast<GLfloat>(-camera.PanZ));
}

// Runs `draw` with the normals renormalised while the heights are scaled: the scale leaves their
// directions right for the scaled surface but not their lengths, which lighting takes as they
// come. Switched off again afterwards, whatever `draw` does, so that an unscaled frame finds the
// state it always had.
template <class GL, class Draw> void WithHeightScale(GL &gl, const TCamera &camera, Draw &&draw) {
    if (camera.HeightScale == 1) {
        draw();
        return;
    }
    gl.Enable(GL_NORMALIZE);
    try {
        draw();
    } catch (...) {
        gl.Disable(GL_NORMALIZE);
        throw;
    }
    gl.Disable(GL_NORMALIZE);
}

} // namespace dizerivuz
