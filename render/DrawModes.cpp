#include "DrawModes.h"

namespace dizerivuz {

void DrawRelief(TDrawMode mode, const THeightField &field, const TFrameCenter &center) {
    TGlBackend gl;
    DrawReliefWith(gl, mode, field, center);
}

} // namespace dizerivuz
