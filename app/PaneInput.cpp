#include "PaneInput.h"

#include "Controls.h"
#include "Probe.h"
#include "ProbeTip.h"

#include <QMouseEvent>
#include <QSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

namespace dizerivuz {

TPaneInput::TPaneInput(TViewCamera &view, const THeightField &field) : View(view), Field(field) {}

bool TPaneInput::PaneEvent(QEvent *event, const QWindow &surface, QWidget *panel) {
    const TCameraSliders &sliders = View.Controls();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool shifted = mouse->modifiers() & Qt::ShiftModifier;
        TDrag drag = TDrag::None;
        if (mouse->button() == Qt::MiddleButton || (mouse->button() == Qt::LeftButton && shifted))
            drag = TDrag::Pan;
        else if (mouse->button() == Qt::LeftButton)
            drag = TDrag::Turn;
        if (drag == TDrag::None)
            return false;
        // A second button during a drag leaves the drag as it is.
        if (Dragging != TDrag::None && mouse->button() != DragButton &&
            (mouse->buttons() & DragButton))
            return true;
        HideProbe();
        Dragging = drag;
        DragButton = mouse->button();
        DragStart = mouse->position();
        DragStartAngles = {sliders.AngleY->value(), sliders.AngleX->value()};
        DragStartCamera = View.Camera();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release that went elsewhere (a message box took the mouse) ends the drag too.
        if (Dragging != TDrag::None && !(mouse->buttons() & DragButton))
            Dragging = TDrag::None;
        if (Dragging == TDrag::Turn) {
            const QPointF moved = mouse->position() - DragStart;
            const TDragAngles angles =
                DragAngles(DragStartAngles.AngleY, DragStartAngles.AngleX, moved.x(), moved.y());
            sliders.AngleY->setValue(angles.AngleY);
            sliders.AngleX->setValue(angles.AngleX);
            return true;
        }
        if (Dragging == TDrag::Pan) {
            const std::optional<TPanPoint> pan = DraggedPan(
                DragStartCamera, surface.width(), surface.height(), {DragStart.x(), DragStart.y()},
                {mouse->position().x(), mouse->position().y()});
            if (pan)
                View.PanTo(pan->X, pan->Z);
            return true;
        }
        if (mouse->buttons() == Qt::NoButton)
            ShowProbe(surface, panel, mouse->position(), mouse->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (Dragging == TDrag::None || mouse->button() != DragButton)
            return false;
        Dragging = TDrag::None;
        if (mouse->buttons() == Qt::NoButton)
            ShowProbe(surface, panel, mouse->position(), mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QSlider *distance = sliders.Distance;
        distance->setValue(WheelDistance.Turn(distance->value(), wheel->angleDelta().y(),
                                              distance->minimum(), distance->maximum(),
                                              DistanceSteps(distance->maximum()).Single));
        if (Dragging == TDrag::None)
            ShowProbe(surface, panel, wheel->position(), wheel->globalPosition().toPoint());
        return true;
    }
    case QEvent::Leave:
        HideProbe();
        return false;
    default:
        return false;
    }
}

void TPaneInput::ShowProbe(const QWindow &surface, QWidget *panel, QPointF position,
                           QPoint globalPosition) {
    const std::optional<TProbeHit> hit = ProbeGridPoint(
        Field, View.Camera(), surface.width(), surface.height(), position.x(), position.y());
    if (!hit) {
        HideProbe();
        return;
    }
    const QString text =
        ProbeText(hit->X, hit->Y, Field.Heights[hit->X][hit->Y], Field.Colors[hit->X][hit->Y]);
    QToolTip::showText(globalPosition, text, panel);
    ProbeShown = true;
}

void TPaneInput::HideProbe() {
    if (!ProbeShown)
        return;
    ProbeShown = false;
    QToolTip::hideText();
}

} // namespace dizerivuz
