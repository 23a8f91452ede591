#pragma once

namespace dizerivuz {

// What the drawing modes, the frame cycle, the probe and the headless frame pass between them.

enum class TDrawMode { Wireframe, Lit, LitColored, Colored };

// Values of one tick, shared by the drawing modes: where the grid's origin lies in model space.
struct TFrameCenter {
    int CenterX = 0;
    int CenterZ = 0;
    int HeightBias = 0;
};

} // namespace dizerivuz
