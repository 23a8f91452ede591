/*
 * Combines four sliders, a pan offset and a range worked out from the relief's box into the camera
 * that a frame is drawn with. The sliders themselves hold distance, angles and height scale, so
 * Camera() reads them afresh on each call. A change of relief, panes or height scale goes through
 * UpdateRange(), which renews the far plane and the distance slider's limits.
 */
#include "ViewCamera.h"

#include "Controls.h"

#include <QSlider>

#include <algorithm>

namespace dizerivuz {

void TCameraSliders::Start() const {
    // Each range goes in before its value, because a QSlider clamps a value to the range it has at
    // that moment.
    const TCamera start;
    Distance->setRange(DistanceRange.Minimum, DistanceRange.Maximum);
    Distance->setValue(start.Distance);
    AngleY->setRange(AngleRange.Minimum, AngleRange.Maximum);
    AngleY->setValue(start.AngleY);
    AngleX->setRange(AngleRange.Minimum, AngleRange.Maximum);
    AngleX->setValue(start.AngleX);
    HeightScale->setRange(HeightScaleRange.Minimum, HeightScaleRange.Maximum);
    HeightScale->setValue(HeightScaleStart);
}

TCamera TCameraSliders::Camera() const {
    TCamera camera;
    camera.Distance = Distance->value();
    camera.AngleX = AngleX->value();
    camera.AngleY = AngleY->value();
    camera.HeightScale = HeightScaleAt(HeightScale->value());
    return camera;
}

TCamera TViewCamera::Camera() const {
    TCamera camera = Sliders.Camera();
    camera.PanX = PanX;
    camera.PanZ = PanZ;
    camera.Far = ViewRange.Far;
    return camera;
}

void TViewCamera::Start() {
    // The distance first, so that no range below puts it anywhere else on the way.
    Sliders.Distance->setValue(TCamera{}.Distance);
    Sliders.Start();
    PanX = PanZ = 0;
    UpdateRange();
}

void TViewCamera::SetRelief(const std::optional<TModelBox> &box) {
    Box = box;
    PanX = PanZ = 0;
    UpdateRange();
}

void TViewCamera::SetPanes(const std::array<TPaneSize, 4> &panes) {
    Panes = panes;
    UpdateRange();
}

void TViewCamera::PanTo(double x, double z) {
    if (!Box)
        return;
    TCamera camera;
    camera.PanX = x;
    camera.PanZ = z;
    camera = PannedOver(*Box, camera);
    PanX = camera.PanX;
    PanZ = camera.PanZ;
}

void TViewCamera::Fit() {
    if (!Box)
        return;
    // The pan is cleared first because Camera() passes it on to FitDistance.
    PanX = PanZ = 0;
    Sliders.Distance->setValue(FitDistance(*Box, Camera(), Panes, FitMargin));
}

void TViewCamera::UpdateRange() {
    // Taken from the sliders alone: Camera() would feed the previous far plane back in. Without a
    // relief the default range applies.
    ViewRange = Box ? ViewRangeFor(*Box, Sliders.Camera(), Panes) : TViewRange{};
    const TDistanceSteps steps = DistanceSteps(ViewRange.DistanceMaximum);
    Sliders.Distance->setSingleStep(steps.Single);
    Sliders.Distance->setPageStep(steps.Page);
    Sliders.Distance->setTickInterval(steps.Tick);
    // A distance beyond a shorter range comes back to its end.
    Sliders.Distance->setMaximum(ViewRange.DistanceMaximum);
}

} // namespace dizerivuz
