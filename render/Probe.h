#pragma once

#include "Camera.h"
#include "HeightField.h"

#include <optional>

namespace dizerivuz {

struct TProbeHit {
    int X = 0; // column
    int Y = 0; // row
};

// The drawn grid point under a pane's pixel, found by casting the pixel's ray through the
// pane's own projection and camera into the relief. Nothing when the ray meets only background
// or the record is not drawn. (px, py) are in the same units as width and height, from the
// pane's top-left corner. Reads no GL state.
std::optional<TProbeHit> ProbeGridPoint(const THeightField &field, const TCamera &camera, int width,
                                        int height, double px, double py);

} // namespace dizerivuz
