#pragma once

#include <sys/types.h>

namespace dizerivuz::testx {

// The mapped top-level window of process `pid` on the default display, or 0; with a title
// (UTF-8), only a window of that title.
unsigned long FindViewableWindowOf(pid_t pid, const char *title = nullptr);

// Asks the window to close the way a window manager's close button does.
bool SendDeleteWindow(unsigned long window);

} // namespace dizerivuz::testx
