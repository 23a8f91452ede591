#pragma once

#include "Camera.h"
#include "HeightField.h"
#include "PaneTiles.h"

#include <QImage>

#include <array>

namespace dizerivuz {

class TEglDisplay;

// The frame of the viewer drawn headless, tiled as in the window (pane 0) or one pane alone at
// the full size; only the panes written are drawn, the four of a whole frame two at a time on
// two threads. The pixels are the viewer's: drawFailed reports a failure in a pane's drawing
// section, which clears the dimensions and leaves the panes after it black, as in the window.
// Throws TEglError when no headless context can be made.
QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed);
// The same on a display made beforehand.
QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed);

} // namespace dizerivuz
