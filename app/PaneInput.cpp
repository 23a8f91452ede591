#include "PaneInput.h"

#include "Probe.h"
#include "ProbeTip.h"

#include <QMouseEvent>
#include <QSlider>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

namespace dizerivuz {

void TCameraSliders::Start() const {
    const TCamera start;
    Distance->setRange(DistanceRange.Minimum, DistanceRange.Maximum);
    Distance->setValue(start.Distance);
    AngleY->setRange(AngleRange.Minimum, AngleRange.Maximum);
    AngleY->setValue(start.AngleY);
    AngleX->setRange(AngleRange.Minimum, AngleRange.Maximum);
    AngleX->setValue(start.AngleX);
}

TCamera TCameraSliders::Camera() const {
    TCamera camera;
    camera.Distance = Distance->value();
    camera.AngleX = AngleX->value();
    camera.AngleY = AngleY->value();
    return camera;
}

TPaneInput::TPaneInput(TCameraSliders sliders, const THeightField &field)
    : Sliders(sliders), Field(field) {}

bool TPaneInput::PaneEvent(QEvent *event, const QWindow &surface, QWidget *panel) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        HideProbe();
        Dragging = true;
        DragStart = mouse->position();
        DragStartAngles = {Sliders.AngleY->value(), Sliders.AngleX->value()};
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release that went elsewhere (a message box took the mouse) ends the drag too.
        if (Dragging && !(mouse->buttons() & Qt::LeftButton))
            Dragging = false;
        if (Dragging) {
            const QPointF moved = mouse->position() - DragStart;
            const TDragAngles angles =
                DragAngles(DragStartAngles.AngleY, DragStartAngles.AngleX, moved.x(), moved.y());
            Sliders.AngleY->setValue(angles.AngleY);
            Sliders.AngleX->setValue(angles.AngleX);
            return true;
        }
        if (mouse->buttons() == Qt::NoButton)
            ShowProbe(surface, panel, mouse->position(), mouse->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !Dragging)
            return false;
        Dragging = false;
        if (mouse->buttons() == Qt::NoButton)
            ShowProbe(surface, panel, mouse->position(), mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QSlider *distance = Sliders.Distance;
        distance->setValue(WheelDistance.Turn(distance->value(), wheel->angleDelta().y(),
                                              distance->minimum(), distance->maximum()));
        if (!Dragging)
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
        Field, Sliders.Camera(), surface.width(), surface.height(), position.x(), position.y());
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
