#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace dizerivuz::testx {

// The mapped top-level window of process `pid` on the default display, or 0; with a title
// (UTF-8), only a window of that title.
unsigned long FindViewableWindowOf(pid_t pid, const char *title = nullptr);

// Asks the window to close the way a window manager's close button does.
bool SendDeleteWindow(unsigned long window);

// Sends a press and release of the key `keysym` (an X keysym name, "Right") to the window, as
// the X server delivers them to the window with the keyboard focus; modifiers is an X state
// mask (ControlMask) held down meanwhile.
bool SendKey(unsigned long window, const char *keysym, unsigned modifiers = 0);

// Gives the window the keyboard focus, as a window manager does when it is clicked.
bool FocusWindow(unsigned long window);

// Asks the X server to resize the window, as a window manager would.
bool ResizeWindow(unsigned long window, unsigned width, unsigned height);

// How many pixels of the window, as the X server shows it with its children, match (red, green
// and blue bytes); 0 if it cannot be read.
std::size_t CountPixels(unsigned long window,
                        const std::function<bool(unsigned r, unsigned g, unsigned b)> &match);

} // namespace dizerivuz::testx
