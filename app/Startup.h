#pragma once

class QCoreApplication;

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

} // namespace dizerivuz
