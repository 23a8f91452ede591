#pragma once

#include "Camera.h"
#include "HeightField.h"
#include "MouseCamera.h"

#include <QPoint>
#include <QPointF>

class QEvent;
class QSlider;
class QWidget;
class QWindow;

namespace dizerivuz {

// The three sliders that hold the window's one camera.
struct TCameraSliders {
    QSlider *Distance; // TrackBar2
    QSlider *AngleY;   // TrackBar3
    QSlider *AngleX;   // TrackBar4

    // Gives the sliders the camera's limits and start.
    void Start() const;
    TCamera Camera() const;
};

// Mouse input over the panes: a left-button drag turns the relief from where it stood at the
// press, the wheel brings it nearer or takes it farther, and a mouse at rest shows the probe's
// tooltip for the grid point under it. The camera it changes is the sliders'.
class TPaneInput {
public:
    TPaneInput(TCameraSliders sliders, const THeightField &field);

    // An event of a pane's native surface, which fills panel; true when it was taken.
    bool PaneEvent(QEvent *event, const QWindow &surface, QWidget *panel);

    // The tooltip goes, for its text was for a view or a picture that has changed.
    void HideProbe();

private:
    void ShowProbe(const QWindow &surface, QWidget *panel, QPointF position, QPoint globalPosition);

    TCameraSliders Sliders;
    const THeightField &Field;
    bool Dragging = false;
    QPointF DragStart;
    TDragAngles DragStartAngles{};
    TWheelDistance WheelDistance;
    bool ProbeShown = false;
};

} // namespace dizerivuz
