#pragma once

#include "EglPaneContext.h"
#include "FrameCycle.h"

#include <array>
#include <memory>

namespace dizerivuz {

// Four headless panes of one size, each set up as the window sets up its own, for tests that
// run whole frames without a display.
class THeadlessPanes {
public:
    explicit THeadlessPanes(int width = 64, int height = 48) {
        for (auto &pane : Panes) {
            pane = std::make_unique<TEglPaneContext>(Display, width, height);
            pane->MakeCurrent();
            InitPaneState();
        }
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
