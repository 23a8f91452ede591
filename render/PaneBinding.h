#pragma once

namespace dizerivuz {

// One pane's OpenGL surface and context, as the frame cycle needs it: a window pane
// (QWindow + QOpenGLContext) or a headless one (EGL pbuffer).
class TPaneBinding {
public:
    virtual ~TPaneBinding() = default;

    // Makes this pane's context current on its surface.
    virtual void MakeCurrent() = 0;
    // Width and height of the drawable in device pixels.
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    // Shows the finished frame.
    virtual void SwapBuffers() = 0;
    // False for a pane without a usable context: the frame then leaves it alone.
    virtual bool Drawable() const { return true; }
};

} // namespace dizerivuz
