#include "FrameCycle.h"

#include <stdexcept>

namespace dizerivuz {

void DrawRelief(TDrawMode /*mode*/, const THeightField &field, const TFrameCenter & /*center*/) {
    if (!GridsCover(field))
        throw std::runtime_error("height-field dimensions do not match its grids");
}

} // namespace dizerivuz
