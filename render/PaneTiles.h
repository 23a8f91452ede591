#pragma once

#include <array>

namespace dizerivuz {

// Where panes 1 to 4 lie in an area of width x height, in the window and in a snapshot alike:
// the area halved each way, the left and top panes taking the halves rounded down.
struct TTile {
    int X, Y, Width, Height;
    bool operator==(const TTile &) const = default;
};
std::array<TTile, 4> PaneTiles(int width, int height);

} // namespace dizerivuz
