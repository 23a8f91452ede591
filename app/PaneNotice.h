#pragma once

#include "PaneContext.h"

#include <array>

#include <QList>

namespace dizerivuz {

// Tells once that panes have no usable OpenGL context (none could be created or made current):
// the viewer says so and runs on with them black.
class TNoOpenGlNotice {
public:
    // The panes (1 to 4) without a usable context the first time there are any; empty
    // afterwards, and while every pane is usable.
    QList<int> FirstUnusable(const std::array<TPaneContext, 4> &panes);

private:
    bool Told = false;
};

} // namespace dizerivuz
