#pragma once

#include <GL/gl.h>

#include <vector>

namespace dizerivuz {

// One call the drawing modes or the camera make.
struct TCall {
    // B(egin) E(nd) + enable - disable C(olour) N(ormal) V(ertex) T(ranslate) R(otate) S(cale)
    char Op;
    GLenum Cap = 0;
    GLfloat A = 0, B = 0, C = 0, D = 0;
    bool operator==(const TCall &) const = default;
};

// A GL backend for the drawing modes' and the camera's templates that records every call.
struct TRecorder {
    std::vector<TCall> Calls;
    void Begin(GLenum primitive) { Calls.push_back({'B', primitive}); }
    void End() { Calls.push_back({'E'}); }
    void Enable(GLenum cap) { Calls.push_back({'+', cap}); }
    void Disable(GLenum cap) { Calls.push_back({'-', cap}); }
    void Color3f(GLfloat r, GLfloat g, GLfloat b) { Calls.push_back({'C', 0, r, g, b}); }
    void Normal3f(GLfloat x, GLfloat y, GLfloat z) { Calls.push_back({'N', 0, x, y, z}); }
    void Vertex3f(GLfloat x, GLfloat y, GLfloat z) { Calls.push_back({'V', 0, x, y, z}); }
    void Translatef(GLfloat x, GLfloat y, GLfloat z) { Calls.push_back({'T', 0, x, y, z}); }
    void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
        Calls.push_back({'R', 0, angle, x, y, z});
    }
    void Scalef(GLfloat x, GLfloat y, GLfloat z) { Calls.push_back({'S', 0, x, y, z}); }
};

} // namespace dizerivuz
