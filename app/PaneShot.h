#pragma once

#include "PaneBinding.h"

#include <QImage>

#include <array>

class QWidget;

namespace dizerivuz {

// Draws through a pane of the frame and keeps what it drew: the pixels are read just before the
// swap, so that they are exactly what the swap puts on screen.
class TCapturingPane final : public TPaneBinding {
public:
    explicit TCapturingPane(TPaneBinding &pane) : Pane(pane) {}

    void MakeCurrent() override { Pane.MakeCurrent(); }
    int PixelWidth() const override { return Pane.PixelWidth(); }
    int PixelHeight() const override { return Pane.PixelHeight(); }
    bool Drawable() const override { return Pane.Drawable(); }
    void SwapBuffers() override;

    // Null until the pane has been drawn.
    const QImage &Pixels() const { return Drawn; }

private:
    TPaneBinding &Pane;
    QImage Drawn;
};

// The picture of `area` as the window shows it: the area as the toolkit paints it, with the
// pixels of pane i laid where panels[i] lies in it (a null picture leaves the panel as painted).
QImage AreaShot(QWidget *area, const std::array<QWidget *, 4> &panels,
                const std::array<QImage, 4> &pixels);

} // namespace dizerivuz
