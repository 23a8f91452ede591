#include "ModelSpace.h"

namespace dizerivuz {

TFrameCenter FrameCenter(const THeightField &field) {
    if (field.GridWidth > 0 && field.GridHeight > 0)
        return {field.GridWidth / 2, field.GridHeight / 2, 12};
    return {};
}

} // namespace dizerivuz
