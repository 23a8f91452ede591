#pragma once

// What the formats read through a C library share: the library reads out of the one copy of the
// file, and its errors are kept as plain data, because they arrive through a long jump or a
// callback and are turned into TBitmapError only once the library has let go.

#include "BitmapError.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace dizerivuz {

struct TLibraryRun {
    const unsigned char *Data = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;
    // The bytes are the whole file; otherwise its first bytes, of a file that goes on.
    bool Whole = true;
    // A read went past the first bytes: the header lies further on.
    bool WantedMore = false;
    TPictureProblem Problem = TPictureProblem::Damaged;
    char Message[256] = "";

    // Keeps the first failure; later ones follow from it.
    void Fail(TPictureProblem problem, const char *message) {
        if (Message[0] != 0)
            return;
        Problem = problem;
        std::snprintf(Message, sizeof Message, "%s", message);
    }

    // The library asked for bytes past the last: notes why that fails.
    void RanOut();
    // Takes n bytes into `to`; false, after noting why, when the bytes end first.
    bool Take(void *to, std::size_t n);

    // The failure noted, as the exception the loader expects; `library` names the library in
    // the reason for damaged data.
    [[noreturn]] void Throw(const char *library) const;
};

inline void TLibraryRun::RanOut() {
    if (!Whole) {
        WantedMore = true;
        Fail(TPictureProblem::CutShort, "the header lies past the first bytes");
    } else {
        Fail(TPictureProblem::CutShort, ("the file is cut short: it ends at byte " +
                                         std::to_string(Size) + ", before the picture does")
                                            .c_str());
    }
}

inline bool TLibraryRun::Take(void *to, std::size_t n) {
    if (n > Size - At) {
        RanOut();
        return false;
    }
    std::memcpy(to, Data + At, n);
    At += n;
    return true;
}

inline void TLibraryRun::Throw(const char *library) const {
    if (Problem == TPictureProblem::Damaged)
        throw TBitmapError(std::string("the picture's data are damaged (") + library + ": " +
                               (Message[0] != 0 ? Message : "failed") + ")",
                           Problem);
    throw TBitmapError(Message, Problem);
}

} // namespace dizerivuz
