#pragma once

#include "Camera.h"

namespace dizerivuz {

// TrackBar5, the height scale: position p gives 10^(p / HeightScaleDecade), 0.1 to 10 with 1 at
// the start (position 0).
inline constexpr int HeightScaleDecade = 100;
inline constexpr TCameraRange HeightScaleRange{-HeightScaleDecade, HeightScaleDecade};
inline constexpr int HeightScaleStart = 0;
double HeightScaleAt(int position);

// Steps of the distance slider for a range that reaches `maximum`: the arrow keys' single step,
// the page keys' and the wheel notch's, and the ticks' spacing. The sliders' own for 600, and as
// many steps across any longer range.
struct TDistanceSteps {
    int Single;
    int Page;
    int Tick;
};
TDistanceSteps DistanceSteps(int maximum);

} // namespace dizerivuz
