#pragma once

namespace dizerivuz {

// Every floating-point exception masked, 64-bit mantissa, round to nearest: divisions by zero
// and invalid operations give infinities and NaNs instead of faults.
inline constexpr unsigned StartupControlWord = 0x133F;

// Sets the x87 control word; first thing at process start, before the application object, in
// both programs: the extended arithmetic it governs is the record's and the drawing's.
// Nothing on other processors: there the word does not exist, and extended values follow that
// platform's own long double (on aarch64 Linux a 128-bit quad, computed in software).
void SetStartupControlWord();

// The calling thread's x87 control word (0 on other processors), and setting it, for work
// handed to another thread.
unsigned CurrentControlWord();
void SetControlWord(unsigned word);

} // namespace dizerivuz
