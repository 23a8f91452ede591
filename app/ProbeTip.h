#pragma once

#include "HeightField.h"

#include <QString>

namespace dizerivuz {

// Tooltip text of the height probe for grid point (x, y): its column and row, its height and
// its colour as bytes.
QString ProbeText(int x, int y, Extended height, const TVertexColor &color);

} // namespace dizerivuz
