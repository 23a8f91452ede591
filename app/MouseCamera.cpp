#include "MouseCamera.h"

#include "Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dizerivuz {

namespace {

constexpr int EighthsPerUnit = WheelEighthsPerNotch / WheelUnitsPerNotch;

} // namespace

int WrapAngle(int degrees) {
    const int wrapped = degrees % FullTurn;
    return wrapped < 0 ? wrapped + FullTurn : wrapped;
}

TDragAngles DragAngles(int startAngleY, int startAngleX, double dx, double dy) {
    // Whole turns are dropped first so that a huge drag cannot overflow the integer.
    const auto degrees = [](double pixels) {
        return static_cast<int>(
            std::lround(std::fmod(pixels * DragDegreesPerPixel, double{FullTurn})));
    };
    return {WrapAngle(startAngleY + degrees(dx)), WrapAngle(startAngleX + degrees(dy))};
}

int TWheelDistance::Turn(int distance, int angleDelta, int minimum, int maximum, int step) {
    // A turn against the last one starts afresh instead of first undoing its remainder.
    if ((angleDelta > 0 && PendingEighths < 0) || (angleDelta < 0 && PendingEighths > 0))
        PendingEighths = 0;
    const long long pending = static_cast<long long>(PendingEighths) + angleDelta;
    const long long units = pending / EighthsPerUnit;
    PendingEighths = static_cast<int>(pending - units * EighthsPerUnit);
    const long long target = distance - units * step;
    const int result = static_cast<int>(std::clamp<long long>(target, minimum, maximum));
    // Nothing is saved up beyond the end of the slider.
    if (result != target)
        PendingEighths = 0;
    return result;
}

namespace {

// Where the ray through a pixel meets the ground, in model space; nothing behind the eye or past
// the far plane.
std::optional<TVector> GroundPoint(const TCamera &camera, int width, int height, TPixel pixel) {
    const TVector origin = EyeToModel({0, 0, 0}, camera, true);
    const TVector ray = EyeToModel(EyeRay(width, height, pixel.X, pixel.Y), camera, false);
    // The ray's parameter is the depth along the view.
    const double t = -origin.Y / ray.Y;
    if (!(t > 0 && t <= camera.Far))
        return std::nullopt;
    return TVector{origin.X + t * ray.X, 0, origin.Z + t * ray.Z};
}

// Where the ray through a pixel meets the plane facing the eye through the look-at point, in eye
// space.
TVector FacingPoint(const TCamera &camera, int width, int height, TPixel pixel) {
    const TVector ray = EyeRay(width, height, pixel.X, pixel.Y);
    return {ray.X * camera.Distance, ray.Y * camera.Distance, ray.Z * camera.Distance};
}

} // namespace

std::optional<TPanPoint> DraggedPan(const TCamera &start, int width, int height, TPixel from,
                                    TPixel to) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // The view's angle with the ground is the tilt about X: the turn about Y keeps it.
    const double tilt = std::abs(std::sin(start.AngleX * std::numbers::pi / 180.0));
    if (tilt >= std::sin(PanGroundAngle * std::numbers::pi / 180.0)) {
        const std::optional<TVector> grabbed = GroundPoint(start, width, height, from);
        const std::optional<TVector> under = GroundPoint(start, width, height, to);
        if (!grabbed || !under)
            return std::nullopt;
        // Moving the look-at point by d moves every ground point under the cursor by d.
        return TPanPoint{start.PanX + grabbed->X - under->X, start.PanZ + grabbed->Z - under->Z};
    }
    const TVector a = FacingPoint(start, width, height, from);
    const TVector b = FacingPoint(start, width, height, to);
    const TVector moved = EyeToModel({a.X - b.X, a.Y - b.Y, a.Z - b.Z}, start, false);
    return TPanPoint{start.PanX + moved.X, start.PanZ + moved.Z};
}

} // namespace dizerivuz
