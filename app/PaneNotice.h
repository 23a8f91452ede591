#pragma once

#include "PaneContext.h"

#include <array>

#include <QList>

namespace dizerivuz {

// Tells once that panes have no usable OpenGL context (none could be created or made current):
// the viewer says so and runs on with them black.
class TNoOpenGlNotice {
public:
    // The panes (1 to 4) whose context could not be created or made current, the first time
    // there are any; empty afterwards, and while every pane is usable. A pane given no context
    // at all (no memory for the driver, told as such) is not counted.
    QList<int> FirstUnusable(const std::array<TPaneContext, 4> &panes);

private:
    bool Told = false;
};

} // namespace dizerivuz
