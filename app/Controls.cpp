#include "Controls.h"

namespace dizerivuz {

TPanel3Figures Panel3Figures(int clientHeight, int panel3Width) {
    // Sizes are never negative, so integer division rounds down.
    return {clientHeight / 2, panel3Width / 2};
}

} // namespace dizerivuz
