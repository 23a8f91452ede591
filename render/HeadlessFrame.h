#pragma once

#include "Camera.h"
#include "HeightField.h"
#include "PaneTiles.h"

#include <QImage>

#include <array>
#include <vector>

namespace dizerivuz {

class TEglDisplay;

// The most panes a headless frame draws at once: all four, each on a thread of its own.
inline constexpr int MostPanesAtOnce = 4;

// The panes each of threads threads (1 to 4) draws, in turn: the heaviest (3, lit and coloured)
// alone from three threads on, the lightest (1, the wire grid) with whichever thread has the
// least else to do.
std::vector<std::vector<int>> PaneGroups(int threads);

// The frame of the viewer drawn headless, tiled as in the window (pane 0) or one pane alone at
// the full size; only the panes written are drawn, those of a whole frame up to threads at once
// (PaneGroups), or fewer where no thread can be had, each on a headless context of its own that
// is gone before the next pane of its thread is made. The pixels are the viewer's, whatever the
// threads: drawFailed reports a failure in a pane's drawing section, which clears the dimensions
// and leaves the panes after it black, as in the window. Throws TEglError when no headless
// context can be made.
QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed, int threads = MostPanesAtOnce);
// The same on a display made beforehand.
QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed,
                      int threads = MostPanesAtOnce);

} // namespace dizerivuz
