#include "MouseCamera.h"

#include "Camera.h"

#include <algorithm>
#include <cmath>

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

int TWheelDistance::Turn(int distance, int angleDelta, int minimum, int maximum) {
    // A turn against the last one starts afresh instead of first undoing its remainder.
    if ((angleDelta > 0 && PendingEighths < 0) || (angleDelta < 0 && PendingEighths > 0))
        PendingEighths = 0;
    const long long pending = static_cast<long long>(PendingEighths) + angleDelta;
    const long long units = pending / EighthsPerUnit;
    PendingEighths = static_cast<int>(pending - units * EighthsPerUnit);
    const long long target = distance - units;
    const int result = static_cast<int>(std::clamp<long long>(target, minimum, maximum));
    // Nothing is saved up beyond the end of the slider.
    if (result != target)
        PendingEighths = 0;
    return result;
}

} // namespace dizerivuz
