#include "FloatingPoint.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace dizerivuz {

void SetStartupControlWord() {
    SetControlWord(StartupControlWord);
}

unsigned CurrentControlWord() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word;
    _FPU_GETCW(word);
    return word;
#else
    return 0;
#endif
}

void SetControlWord(unsigned word) {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t set = static_cast<fpu_control_t>(word);
    _FPU_SETCW(set);
#else
    static_cast<void>(word);
#endif
}

} // namespace dizerivuz
