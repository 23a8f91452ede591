#pragma once

namespace dizerivuz {

// Every floating-point exception masked, 64-bit mantissa, round to nearest: divisions by zero
// and invalid operations give infinities and NaNs instead of faults.
inline constexpr unsigned StartupControlWord = 0x133F;

// Sets the x87 control word; first thing at process start, before the application object.
// Nothing on other processors.
void SetStartupControlWord();

} // namespace dizerivuz
