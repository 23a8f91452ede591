#pragma once

#include "Camera.h"
#include "ViewRange.h"

#include <array>
#include <optional>

class QSlider;

namespace dizerivuz {

// The four sliders that hold the window's one camera.
struct TCameraSliders {
    QSlider *Distance;    // TrackBar2
    QSlider *AngleY;      // TrackBar3
    QSlider *AngleX;      // TrackBar4
    QSlider *HeightScale; // TrackBar5

    // Gives the sliders the camera's limits and start.
    void Start() const;
    // The sliders' camera: neither panned nor with a far plane of its own.
    TCamera Camera() const;
};

// The window's camera: its sliders, and what the viewer keeps beside them: the point looked at
// across the relief, and how far the distance slider and the far plane reach for the relief
// loaded in panes of the window's size.
class TViewCamera {
public:
    explicit TViewCamera(TCameraSliders sliders) : Sliders(sliders) {}

    const TCameraSliders &Controls() const { return Sliders; }
    // What the frame draws with.
    TCamera Camera() const;
    const TViewRange &Range() const { return ViewRange; }

    // The start view: the sliders at their start, no pan, the range for height scale 1.
    void Start();
    // The box of the relief now drawn, or nothing: its range, the pan back in the middle.
    void SetRelief(const std::optional<TModelBox> &box);
    // The panes' sizes in pixels, pane 1 first.
    void SetPanes(const std::array<TPaneSize, 4> &panes);
    // The height scale slider moved: the range follows it.
    void HeightScaleChanged() { UpdateRange(); }
    // The look-at point moves to (x, z), kept over the relief.
    void PanTo(double x, double z);
    // The whole relief in every pane at the present angles: no pan, the least distance that
    // shows it. Nothing without a relief.
    void Fit();

private:
    void UpdateRange();

    TCameraSliders Sliders;
    std::optional<TModelBox> Box;
    std::array<TPaneSize, 4> Panes{};
    double PanX = 0;
    double PanZ = 0;
    TViewRange ViewRange;
};

} // namespace dizerivuz
