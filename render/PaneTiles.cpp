#include "PaneTiles.h"

namespace dizerivuz {

std::array<TTile, 4> PaneTiles(int width, int height) {
    // Sizes are never negative, so integer division rounds down.
    const int left = width / 2;
    const int top = height / 2;
    return {TTile{0, 0, left, top}, TTile{left, 0, width - left, top},
            TTile{0, top, left, height - top}, TTile{left, top, width - left, height - top}};
}

} // namespace dizerivuz
