#include "Controls.h"

#include <algorithm>
#include <cmath>

namespace dizerivuz {

double HeightScaleAt(int position) {
    // Exactly 1 at the start, exactly 10 at the top.
    return std::pow(10.0, static_cast<double>(position) / HeightScaleDecade);
}

TDistanceSteps DistanceSteps(int maximum) {
    // Whole multiples of the sliders' own steps, so that 600 keeps them.
    const int times = std::max(1, (maximum + DistanceRange.Maximum - 1) / DistanceRange.Maximum);
    return {times, 10 * times, 10 * times};
}

} // namespace dizerivuz
