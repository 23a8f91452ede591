#pragma once

#include "HeightField.h"
#include "PaneBinding.h"

#include <array>
#include <functional>

namespace dizerivuz {

enum class TDrawMode { Wireframe, Lit, LitColored, Colored };

// Pane i (1..4) draws in this mode: 1 Wireframe, 2 Lit, 3 LitColored, 4 Colored.
TDrawMode PaneMode(int pane);

// Camera read from the sliders at every tick, in slider units (distance, degrees).
struct TCamera {
    int Distance = 200; // TrackBar2
    int AngleX = 40;    // TrackBar4
    int AngleY = 20;    // TrackBar3
};

// Values of one tick, shared by the drawing modes.
struct TFrameCenter {
    int CenterX = 0;
    int CenterZ = 0;
    int HeightBias = 0;
};

TFrameCenter FrameCenter(const THeightField &field);

// The panes draw a relief only when it has at least this many columns and rows.
inline constexpr int MinDrawnSide = 6;
inline bool TooSmallToDraw(const THeightField &field) {
    return field.GridWidth < MinDrawnSide || field.GridHeight < MinDrawnSide;
}

// Depth test and opaque black clear colour; once per context, right after creation.
void InitPaneState();

// Viewport, projection, clear and camera for one pane whose context is current.
void SetupPaneView(int pixelWidth, int pixelHeight, const TCamera &camera);

// Draws the relief in one mode with the pane's context current. Throws std::runtime_error when
// the dimensions do not match the grids.
void DrawRelief(TDrawMode mode, const THeightField &field, const TFrameCenter &center);

// Pane i (1..4) of a frame, up to its swap: makes its context current, sets its view and draws
// the relief in the pane's mode inside the protected section. False when that section failed.
bool DrawPaneView(TPaneBinding &pane, int i, const THeightField &field, const TFrameCenter &center,
                  const TCamera &camera);

// One whole frame of the four panes (index 0 is pane 1). A failure in a pane's drawing section
// clears GridWidth, then GridHeight, and then calls onDrawFailure (which may run a modal loop,
// and so this function again); the frame then goes on.
void RunFrame(const std::array<TPaneBinding *, 4> &panes, THeightField &field,
              const TCamera &camera, const std::function<void()> &onDrawFailure);

} // namespace dizerivuz
