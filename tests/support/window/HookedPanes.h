#pragma once

#include "Unit1.h"

#include <array>
#include <functional>

namespace dizerivuz {

// Draws through one of the window's own panes and lets a test act at two points of the frame:
// once the pane's context is current, before its drawing, and before its buffers are swapped.
class THookedPane final : public TPaneBinding {
public:
    explicit THookedPane(TPaneBinding &pane) : Pane(pane) {}

    std::function<void()> BeforeDrawing;
    std::function<void()> BeforeSwap;

    void MakeCurrent() override {
        Pane.MakeCurrent();
        if (BeforeDrawing)
            BeforeDrawing();
    }
    bool Drawable() const override { return Pane.Drawable(); }
    int PixelWidth() const override { return Pane.PixelWidth(); }
    int PixelHeight() const override { return Pane.PixelHeight(); }
    void SwapBuffers() override {
        if (BeforeSwap)
            BeforeSwap();
        Pane.SwapBuffers();
    }

private:
    TPaneBinding &Pane;
};

// The window's frame drawn through hooked panes while this lives.
class THookedPanes {
public:
    explicit THookedPanes(TfrmQuorlex &form)
        : Form(form), Panes{THookedPane(form.Pane(1)), THookedPane(form.Pane(2)),
                            THookedPane(form.Pane(3)), THookedPane(form.Pane(4))} {
        Form.SetFramePanes({&Panes[0], &Panes[1], &Panes[2], &Panes[3]});
    }
    ~THookedPanes() {
        Form.SetFramePanes({&Form.Pane(1), &Form.Pane(2), &Form.Pane(3), &Form.Pane(4)});
    }
    THookedPanes(const THookedPanes &) = delete;
    THookedPanes &operator=(const THookedPanes &) = delete;

    // Pane i, 1 to 4.
    THookedPane &Pane(int i) { return Panes[i - 1]; }

private:
    TfrmQuorlex &Form;
    std::array<THookedPane, 4> Panes;
};

} // namespace dizerivuz
