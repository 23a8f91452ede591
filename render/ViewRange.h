#pragma once

#include "Camera.h"

#include <span>

namespace dizerivuz {

// How far the viewer's distance slider reaches for a relief, and where the far plane lies.
struct TViewRange {
    int DistanceMaximum = DistanceRange.Maximum;
    double Far = FarPlane;
    bool operator==(const TViewRange &) const = default;
};

// The range for the box of what is drawn, at the camera's height scale, in these panes: the
// slider reaches as far as the fit needs at any angles (never less than its own 600, never more
// than the snapshot's farthest distance), and the far plane lies beyond every corner with the
// camera at that distance and its look-at point anywhere over the box. A relief that fits within
// 600 so keeps the sliders' 20 to 600 and the far plane at 10000.
TViewRange ViewRangeFor(const TModelBox &box, const TCamera &camera,
                        std::span<const TPaneSize> panes);

// The camera's look-at point kept over the box: its pan brought inside the box's X and Z.
TCamera PannedOver(const TModelBox &box, TCamera camera);

} // namespace dizerivuz
