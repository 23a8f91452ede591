#pragma once

#include "PaneBinding.h"

#include <QImage>

#include <functional>
#include <stdexcept>
#include <thread>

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
// of a fixed size. It can be made on any thread and used there.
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

    // The same pixels straight into 0xffRRGGBB words (QImage::Format_RGB32's layout), top row
    // first: topLeft takes the pane's top-left pixel, rows lie bytesPerLine apart. Makes this
    // context current. Touches no QImage, so panes on several threads can fill one picture.
    void ReadPixelsInto(uchar *topLeft, qsizetype bytesPerLine);

private:
    const TEglDisplay &Display;
    void *Context = nullptr;
    void *Surface = nullptr;
    int Width;
    int Height;
};

// Frees the calling thread's EGL state, for a thread that made headless contexts current and is
// about to end.
void ReleaseEglThread();

// Work on a thread of its own that frees its EGL state when done, or an unjoinable thread when
// none can be had: the caller then does the work itself.
std::thread EglThread(const std::function<void()> &work);

} // namespace dizerivuz
