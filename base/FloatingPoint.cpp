#include "FloatingPoint.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace dizerivuz {

void SetStartupControlWord() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word = StartupControlWord;
    _FPU_SETCW(word);
#endif
}

} // namespace dizerivuz
