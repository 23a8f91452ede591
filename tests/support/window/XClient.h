#pragma once

#include <sys/types.h>

namespace dizerivuz::testx {

// The mapped top-level window of process `pid` on the default display, or 0; with a title
// (UTF-8), only a window of that title.
unsigned long FindViewableWindowOf(pid_t pid, const char *title = nullptr);

// Asks the window to close the way a window manager's close button does.
bool SendDeleteWindow(unsigned long window);

// Sends a press and release of the key `keysym` (an X keysym name, "Right") to the window, as
// the X server delivers them to the window with the keyboard focus.
bool SendKey(unsigned long window, const char *keysym);

// Asks the X server to resize the window, as a window manager would.
bool ResizeWindow(unsigned long window, unsigned width, unsigned height);

} // namespace dizerivuz::testx
