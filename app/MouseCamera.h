#pragma once

#include "Camera.h"

#include <optional>

namespace dizerivuz {

// Degrees the relief turns per logical pixel of drag.
inline constexpr int DragDegreesPerPixel = 1;
// Distance units per wheel notch; one notch is 120 eighths of a degree.
inline constexpr int WheelUnitsPerNotch = 10;
inline constexpr int WheelEighthsPerNotch = 120;

// An angle slider position brought back into its range (one full turn), from either side.
int WrapAngle(int degrees);

// Slider positions a left-button drag gives: it started at angleY (TrackBar3) and angleX
// (TrackBar4) and has since moved by (dx, dy) logical pixels. Measured from the press, not
// summed move by move, so rounding never drifts.
struct TDragAngles {
    int AngleY; // TrackBar3
    int AngleX; // TrackBar4
};
TDragAngles DragAngles(int startAngleY, int startAngleX, double dx, double dy);

// Turns wheel rotation into distance steps. High-resolution wheels send fractions of a notch;
// they are kept until they add up to a whole unit.
class TWheelDistance {
public:
    // The distance (TrackBar2) after the wheel turned by angleDelta eighths of a degree; away
    // from the user (positive) brings the relief closer, by `step` units for each of a notch's
    // WheelUnitsPerNotch. Stays within minimum..maximum.
    int Turn(int distance, int angleDelta, int minimum, int maximum, int step = 1);

private:
    int PendingEighths = 0;
};

// Below this angle between the view and the ground a pan drag moves in the plane facing the eye
// instead: a ground seen edge-on would carry the look-at point off at the slightest move.
inline constexpr double PanGroundAngle = 10; // degrees

// The look-at point (model X and Z) after a pan drag in a pane of width x height pixels from
// pixel `from` to pixel `to`, begun with the camera `start`: the point of the ground through the
// look-at point (model Y 0) that lay under the cursor at the press lies under it again. Where the
// ground is seen within PanGroundAngle of edge-on, the point of the plane facing the eye through
// the look-at point follows the cursor, and only its move across the ground counts. Nothing when
// the cursor's ray meets the ground behind the eye or past the far plane.
struct TPanPoint {
    double X, Z;
};
struct TPixel {
    double X, Y;
};
std::optional<TPanPoint> DraggedPan(const TCamera &start, int width, int height, TPixel from,
                                    TPixel to);

} // namespace dizerivuz
