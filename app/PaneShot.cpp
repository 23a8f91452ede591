#include "PaneShot.h"

#include "FrameCycle.h"

#include <QPainter>
#include <QWidget>

namespace dizerivuz {

void TCapturingPane::SwapBuffers() {
    const int width = Pane.PixelWidth(), height = Pane.PixelHeight();
    if (width > 0 && height > 0) {
        Drawn = QImage(width, height, QImage::Format_RGB32);
        // Black where a pane without a context leaves nothing to read.
        Drawn.fill(Qt::black);
        if (!Drawn.isNull())
            ReadDrawnPixels(width, height, Drawn.bits(), Drawn.bytesPerLine());
    }
    Pane.SwapBuffers();
}

QImage AreaShot(QWidget *area, const std::array<QWidget *, 4> &panels,
                const std::array<QImage, 4> &pixels) {
    QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Device pixels throughout: each pane's picture is in them already.
    const qreal ratio = shot.devicePixelRatio();
    shot.setDevicePixelRatio(1);
    QPainter painter(&shot);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (pixels[i].isNull())
            continue;
        const QPoint at = panels[i]->mapTo(area, QPoint(0, 0));
        painter.drawImage(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), pixels[i]);
    }
    return shot;
}

} // namespace dizerivuz
