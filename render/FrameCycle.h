#pragma once

#include "Camera.h"
#include "FrameValues.h"
#include "HeightField.h"
#include "ModelSpace.h"
#include "PaneBinding.h"

#include <array>
#include <cstddef>
#include <functional>

namespace dizerivuz {

// Pane i (1..4) draws in this mode: 1 Wireframe, 2 Lit, 3 LitColored, 4 Colored.
TDrawMode PaneMode(int pane);

// Whether the frame draws the record: both dimensions at least MinDrawnSide. Smaller ones leave
// the panes black.
inline constexpr int MinDrawnSide = 6;
bool DrawsRelief(const THeightField &field);

// Depth test and opaque black clear colour; once per context, right after creation.
void InitPaneState();

// The picture the current context has drawn (before a swap, what the swap will show), width x
// height pixels as 32-bit 0xAARRGGBB words, top row first, rows bytesPerLine apart.
void ReadDrawnPixels(int width, int height, unsigned char *topLeft, std::ptrdiff_t bytesPerLine);

// Viewport, projection, clear and camera for one pane whose context is current.
void SetupPaneView(int pixelWidth, int pixelHeight, const TCamera &camera);

// Pane i (1..4) of a frame, up to its swap: makes its context current, sets its view and draws
// the relief in the pane's mode inside the protected section. True when drawn, false when that
// section failed.
bool DrawPaneView(TPaneBinding &pane, int i, const THeightField &field, const TFrameCenter &center,
                  const TCamera &camera);

// One whole frame of the four panes (index 0 is pane 1); a pane that is not drawable is passed
// over. A failure in a pane's drawing section
// clears GridWidth, then GridHeight, and then calls onDrawFailure (which may run a modal loop,
// and so this function again); the frame then goes on.
void RunFrame(const std::array<TPaneBinding *, 4> &panes, THeightField &field,
              const TCamera &camera, const std::function<void()> &onDrawFailure);

} // namespace dizerivuz
