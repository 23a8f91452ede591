#pragma once

#include "PictureProblem.h"

#include <stdexcept>
#include <string>

namespace dizerivuz {

// Why a picture could not be read: the reason in English, and what kind of problem it is.
class TBitmapError : public std::runtime_error {
public:
    explicit TBitmapError(const std::string &reason,
                          TPictureProblem problem = TPictureProblem::Damaged)
        : std::runtime_error(reason), Problem(problem) {}

    TPictureProblem Problem;
    // What the file is, once its signature is known ("PNG"), and the picture's size once its
    // header is read (0 x 0 before).
    std::string Kind;
    int Width = 0;
    int Height = 0;
};

} // namespace dizerivuz
