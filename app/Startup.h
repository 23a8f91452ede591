#pragma once

#include <QMargins>
#include <QRect>

class QCoreApplication;
class QWidget;

namespace dizerivuz {

// The interface is Russian whatever the user's locale: Qt's own texts (the file dialog, the
// buttons of the message boxes) from its Russian translation, numbers, sizes and dates in the
// Russian way. Right after the application object, before any widget. False when Qt's Russian
// translation is not installed; the viewer then runs with Qt's English texts.
bool InstallRussianInterface(QCoreApplication &application);

// The viewer keeps nothing between runs, but Qt's own file dialog would keep its folder, its
// history and its view in the user's settings: all settings of this process go nowhere. Before
// any dialog.
void KeepNoSettings();

// Where a window whose client area is `client` and whose frame adds `frame` goes to lie whole
// inside `available` (the screen's area less its panels): shrunk where it is larger, moved back
// where it sticks out, left alone where it fits.
QRect FittedGeometry(const QRect &client, const QMargins &frame, const QRect &available);

// A window that is neither maximised, full-screen nor minimised, fitted into its screen's
// available area (with the frame the window system gave it). False when it already fitted.
bool FitIntoScreen(QWidget &window);

// From now on, whenever the window is restored from maximised (or full screen), it is fitted
// into its screen once the window system has put it back with its frame.
void KeepRestoredWindowOnScreen(QWidget &window);

} // namespace dizerivuz
