#pragma once

#include "Camera.h"
#include "FrameValues.h"
#include "HeightField.h"

#include <limits>

namespace dizerivuz {

// The centre of the record's grid and the height bias, from its dimensions; all zero for a
// record with nothing to draw.
TFrameCenter FrameCenter(const THeightField &field);

// Model coordinates of grid point (x, y) in single precision, exactly the values the drawing
// modes send as vertices: X = x - CenterX, Y = height - HeightBias, Z = y - CenterZ. The height
// difference is formed in extended precision and rounded once. Inline: the drawing loops call
// them per vertex.
inline float ModelX(int x, const TFrameCenter &center) {
    return static_cast<float>(x - center.CenterX);
}

inline float ModelZ(int y, const TFrameCenter &center) {
    return static_cast<float>(y - center.CenterZ);
}

// heightBias is the frame's HeightBias as a double (exact: an int), kept in memory by the caller.
inline float ModelY(Extended height, const double &heightBias) {
#if defined(__x86_64__) || defined(__i386__)
    // The bias is subtracted from memory: held on the x87 stack it would be stored and reloaded
    // in 80 bits around every GL call, and those are among the slowest x87 instructions.
    static_assert(std::numeric_limits<Extended>::digits == 64, "the x87 extended format");
    asm("fsubl %1" : "+t"(height) : "m"(heightBias));
    return static_cast<float>(height);
#else
    // Other processors have no x87: the difference follows that platform's long double (IEEE
    // quadruple on aarch64 Linux), so its last bits may differ from the x86 build's.
    return static_cast<float>(height - static_cast<Extended>(heightBias));
#endif
}

// A grid point's normal as the lit modes send it: components 1 to 3, each rounded to single.
inline void ModelNormal(const TNormal &normal, float (&to)[3]) {
    to[0] = static_cast<float>(normal.Items[0]);
    to[1] = static_cast<float>(normal.Items[1]);
    to[2] = static_cast<float>(normal.Items[2]);
}

// The first grid column and row of the cells the drawing modes draw: the first two are never
// shown.
inline constexpr int FirstDrawn = 2;

// The box of what the frame draws of a record whose grids cover it: columns FirstDrawn to
// GridWidth - 1 and rows FirstDrawn to GridHeight - 1, their heights as drawn.
TModelBox DrawnBox(const THeightField &field);

} // namespace dizerivuz
