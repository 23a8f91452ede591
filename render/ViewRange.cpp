#include "ViewRange.h"

#include <algorithm>
#include <cmath>

namespace dizerivuz {

TViewRange ViewRangeFor(const TModelBox &box, const TCamera &camera,
                        std::span<const TPaneSize> panes) {
    TCamera centred = camera;
    centred.PanX = centred.PanZ = 0;
    TViewRange range;
    range.DistanceMaximum = std::clamp(FitDistanceAtAnyAngle(box, centred, panes, FitMargin),
                                       DistanceRange.Maximum, SnapshotDistanceRange.Maximum);
    // A corner lies no farther from the eye than the distance and its own distance from the
    // look-at point, which stays on the box's ground: at most the farthest of the ground's four
    // corners, the box being convex.
    double reach = 0;
    for (const double lookX : {box.Low.X, box.High.X})
        for (const double lookZ : {box.Low.Z, box.High.Z})
            for (const double x : {box.Low.X, box.High.X})
                for (const double y : {box.Low.Y, box.High.Y})
                    for (const double z : {box.Low.Z, box.High.Z})
                        reach = std::max(reach,
                                         std::hypot(x - lookX, y * camera.HeightScale, z - lookZ));
    range.Far = std::max(FarPlane, std::ceil(range.DistanceMaximum + reach + NearPlane));
    return range;
}

TCamera PannedOver(const TModelBox &box, TCamera camera) {
    camera.PanX = std::clamp(camera.PanX, box.Low.X, box.High.X);
    camera.PanZ = std::clamp(camera.PanZ, box.Low.Z, box.High.Z);
    return camera;
}

} // namespace dizerivuz
