#pragma once

#include <sys/types.h>

#include <chrono>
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

// Pings the window's program (_NET_WM_PING, as a window manager does) and waits for its answer:
// true once its event loop has run past everything queued before, and the X server has done
// what the program asked before answering (a box it opened first is mapped by then).
bool Answers(unsigned long window, std::chrono::milliseconds limit);

// How many pixels of the window, as the X server shows it with its children, match (red, green
// and blue bytes); 0 if it cannot be read.
std::size_t CountPixels(unsigned long window,
                        const std::function<bool(unsigned r, unsigned g, unsigned b)> &match);

} // namespace dizerivuz::testx
