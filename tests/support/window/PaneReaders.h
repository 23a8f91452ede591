#pragma once

#include "Unit1.h"

#include <QImage>

#include <array>
#include <functional>

namespace dizerivuz {

// What the four panes show after the window's next frame, read back in one way or another:
// `runFrame` lets the window's timer draw it. Pane 1 first, as the display shows them (top row
// first, 32-bit RGB).
using TPaneReader =
    std::function<std::array<QImage, 4>(TfrmQuorlex &form, const std::function<void()> &runFrame)>;

// From the display server, once the frame is on screen (X11 only: a Wayland compositor gives no
// window's picture back).
std::array<QImage, 4> ReadPanesFromScreen(TfrmQuorlex &form, const std::function<void()> &runFrame);
// From each pane's own GL back buffer, just before its swap: under any window system.
std::array<QImage, 4> ReadPanesFromBackBuffers(TfrmQuorlex &form,
                                               const std::function<void()> &runFrame);

// What the display server shows of pane i (1 to 4).
QImage GrabPaneFromScreen(TfrmQuorlex &form, int i);

} // namespace dizerivuz
