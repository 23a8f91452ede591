#pragma once

#include "Camera.h"
#include "HeightField.h"
#include "MouseCamera.h"
#include "ViewCamera.h"

#include <QPoint>
#include <QPointF>

class QEvent;
class QSlider;
class QWidget;
class QWindow;

namespace dizerivuz {

// Mouse input over the panes: a left-button drag turns the relief from where it stood at the
// press, a middle-button or Shift and left-button drag moves the point looked at across the
// relief, the wheel brings it nearer or takes it farther, and a mouse at rest shows the probe's
// tooltip for the grid point under it. The camera it changes is the window's.
class TPaneInput {
public:
    TPaneInput(TViewCamera &view, const THeightField &field);

    // An event of a pane's native surface, which fills panel; true when it was taken.
    bool PaneEvent(QEvent *event, const QWindow &surface, QWidget *panel);

    // The tooltip goes, for its text was for a view or a picture that has changed.
    void HideProbe();

private:
    void ShowProbe(const QWindow &surface, QWidget *panel, QPointF position, QPoint globalPosition);

    enum class TDrag { None, Turn, Pan };

    TViewCamera &View;
    const THeightField &Field;
    TDrag Dragging = TDrag::None;
    Qt::MouseButton DragButton = Qt::NoButton;
    QPointF DragStart;
    TDragAngles DragStartAngles{};
    TCamera DragStartCamera;
    TWheelDistance WheelDistance;
    bool ProbeShown = false;
};

} // namespace dizerivuz
