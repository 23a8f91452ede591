#pragma once

#include <GL/gl.h>

namespace dizerivuz {

// The GL entry points the drawing modes and the camera use, called directly. Their code is
// templated over this type so that a test can record the stream and a benchmark can drop it, at
// no cost here.
struct TGlBackend {
    void Begin(GLenum primitive) { glBegin(primitive); }
    void End() { glEnd(); }
    void Enable(GLenum cap) { glEnable(cap); }
    void Disable(GLenum cap) { glDisable(cap); }
    void Color3f(GLfloat r, GLfloat g, GLfloat b) { glColor3f(r, g, b); }
    void Normal3f(GLfloat x, GLfloat y, GLfloat z) { glNormal3f(x, y, z); }
    void Vertex3f(GLfloat x, GLfloat y, GLfloat z) { glVertex3f(x, y, z); }
    void Translatef(GLfloat x, GLfloat y, GLfloat z) { glTranslatef(x, y, z); }
    void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { glRotatef(angle, x, y, z); }
    void Scalef(GLfloat x, GLfloat y, GLfloat z) { glScalef(x, y, z); }
};

} // namespace dizerivuz
