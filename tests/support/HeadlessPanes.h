#pragma once

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "PaneTiles.h"

#include <QSize>

#include <array>
#include <memory>

namespace dizerivuz {

// Four headless panes, each set up as the window sets up its own, for tests and benchmarks that
// run whole frames without a display: all of one size, or of the sizes given, pane 1 first.
class THeadlessPanes {
public:
    explicit THeadlessPanes(int width = 64, int height = 48)
        : THeadlessPanes({QSize(width, height), QSize(width, height), QSize(width, height),
                          QSize(width, height)}) {}
    explicit THeadlessPanes(const std::array<QSize, 4> &sizes) {
        for (int i = 0; i < 4; ++i) {
            Panes[i] =
                std::make_unique<TEglPaneContext>(Display, sizes[i].width(), sizes[i].height());
            Panes[i]->MakeCurrent();
            InitPaneState();
        }
    }

    // The window's four panes over a frame of width x height.
    static std::array<QSize, 4> Tiled(int width, int height) {
        std::array<QSize, 4> sizes;
        const std::array<TTile, 4> tiles = PaneTiles(width, height);
        for (int i = 0; i < 4; ++i)
            sizes[i] = QSize(tiles[i].Width, tiles[i].Height);
        return sizes;
    }

    TEglPaneContext &operator[](int i) { return *Panes[i]; }
    std::array<TPaneBinding *, 4> Bindings() const {
        return {Panes[0].get(), Panes[1].get(), Panes[2].get(), Panes[3].get()};
    }

private:
    TEglDisplay Display; // outlives the panes
    std::array<std::unique_ptr<TEglPaneContext>, 4> Panes;
};

} // namespace dizerivuz
