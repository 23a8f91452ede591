#pragma once

class QCoreApplication;

namespace dizerivuz {

// Every floating-point exception masked, 64-bit mantissa, round to nearest: divisions by zero
// and invalid operations give infinities and NaNs instead of faults.
inline constexpr unsigned StartupControlWord = 0x133F;

// Sets the x87 control word; first thing at process start, before the application object.
// Nothing on other processors: there the word does not exist, and extended values follow that
// platform's own long double (on aarch64 Linux a 128-bit quad, computed in software).
void SetStartupControlWord();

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
