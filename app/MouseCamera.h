#pragma once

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
    // from the user (positive) brings the relief closer. Stays within minimum..maximum.
    int Turn(int distance, int angleDelta, int minimum, int maximum);

private:
    int PendingEighths = 0;
};

} // namespace dizerivuz
