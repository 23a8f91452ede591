#include "EglPaneContext.h"

#include "FrameCycle.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace dizerivuz {

namespace {

[[noreturn]] void Fail(const char *what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    throw TEglError(std::string(what) + " failed (EGL error " + code + ")");
}

EGLDisplay SurfacelessDisplay() {
    // eglGetPlatformDisplay is EGL 1.5; the EXT form covers older client libraries.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        throw TEglError("EGL has no platform displays (eglGetPlatformDisplayEXT missing)");
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

} // namespace

TEglDisplay::TEglDisplay() {
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        Fail("eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA)");
    if (!eglInitialize(display, nullptr, nullptr))
        Fail("eglInitialize");
    Display = display;
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        throw TEglError("no EGL configuration with OpenGL, a pbuffer and a depth buffer");
    }
    ChosenConfig = config;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        Fail("eglBindAPI(EGL_OPENGL_API)");
    }
}

TEglDisplay::~TEglDisplay() {
    eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(Display);
}

TEglPaneContext::TEglPaneContext(const TEglDisplay &display, int width, int height)
    : Display(display), Width(width), Height(height) {
    // Mesa's clear writes outside a pbuffer that has a width but no height.
    if (width <= 0 || height <= 0)
        throw TEglError("a headless pane needs a positive width and height");
    // The client API is chosen per thread.
    if (!eglBindAPI(EGL_OPENGL_API))
        Fail("eglBindAPI(EGL_OPENGL_API)");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    Surface = eglCreatePbufferSurface(display.Handle(), display.Config(), surfaceAttributes);
    if (Surface == EGL_NO_SURFACE)
        Fail("eglCreatePbufferSurface");
    // OpenGL 1.x by default: the compatibility profile with the fixed-function pipeline.
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    Context =
        eglCreateContext(display.Handle(), display.Config(), EGL_NO_CONTEXT, contextAttributes);
    if (Context == EGL_NO_CONTEXT) {
        eglDestroySurface(display.Handle(), Surface);
        Fail("eglCreateContext");
    }
}

TEglPaneContext::~TEglPaneContext() {
    if (eglGetCurrentContext() == Context)
        eglMakeCurrent(Display.Handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(Display.Handle(), Context);
    eglDestroySurface(Display.Handle(), Surface);
}

void TEglPaneContext::MakeCurrent() {
    if (!eglMakeCurrent(Display.Handle(), Surface, Surface, Context))
        Fail("eglMakeCurrent");
}

void TEglPaneContext::SwapBuffers() {
    // A pbuffer has one buffer; make sure the frame is complete before anyone reads it.
    glFlush();
}

QImage TEglPaneContext::ReadPixels() {
    QImage image(Width, Height, QImage::Format_RGB32);
    ReadPixelsInto(image.bits(), image.bytesPerLine());
    return image;
}

void TEglPaneContext::ReadPixelsInto(uchar *topLeft, qsizetype bytesPerLine) {
    Q_ASSERT(bytesPerLine % 4 == 0 && bytesPerLine / 4 >= Width);
    MakeCurrent();
    ReadDrawnPixels(Width, Height, topLeft, bytesPerLine);
}

void ReleaseEglThread() {
    eglReleaseThread();
}

std::thread EglThread(const std::function<void()> &work) {
    try {
        return std::thread([work] {
            work();
            ReleaseEglThread();
        });
    } catch (const std::system_error &) {
        return {};
    }
}

} // namespace dizerivuz
