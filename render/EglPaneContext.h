#pragma once

#include "PaneBinding.h"

#include <QImage>

#include <stdexcept>

namespace dizerivuz {

// Why a headless context could not be made.
class TEglError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Mesa's surfaceless EGL display, shared by the headless panes: no X display needed. EGL hands
// out one display per platform, so keep one of these at a time; destroying it ends every
// context made on it. The handles are kept opaque so that EGL's platform headers stay out of Qt
// code.
class TEglDisplay {
public:
    TEglDisplay(); // throws TEglError
    ~TEglDisplay();
    TEglDisplay(const TEglDisplay &) = delete;
    TEglDisplay &operator=(const TEglDisplay &) = delete;

    void *Handle() const { return Display; }
    void *Config() const { return ChosenConfig; }

private:
    void *Display = nullptr;
    void *ChosenConfig = nullptr;
};

// One headless pane: an OpenGL compatibility context with a depth buffer, drawing into a pbuffer
// of a fixed size.
class TEglPaneContext : public TPaneBinding {
public:
    TEglPaneContext(const TEglDisplay &display, int width, int height); // throws TEglError, also
                                                                        // for a side under 1
    ~TEglPaneContext() override;
    TEglPaneContext(const TEglPaneContext &) = delete;
    TEglPaneContext &operator=(const TEglPaneContext &) = delete;

    void MakeCurrent() override;
    int PixelWidth() const override { return Width; }
    int PixelHeight() const override { return Height; }
    void SwapBuffers() override;

    // The finished pane, top row first. Makes this context current.
    QImage ReadPixels();

    // The same pixels straight into an RGB32 picture with the pane's top-left corner at (x, y),
    // which must leave room for the whole pane. Makes this context current.
    void ReadPixelsInto(QImage &target, int x, int y);

private:
    const TEglDisplay &Display;
    void *Context = nullptr;
    void *Surface = nullptr;
    int Width;
    int Height;
};

} // namespace dizerivuz
