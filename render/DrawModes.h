#pragma once

#include "FrameCycle.h"

#include <GL/gl.h>

#include <stdexcept>

namespace dizerivuz {

// The GL entry points the drawing modes use, called directly. The mode loops are templates over
// this type so that a test can record the stream and a benchmark can drop it, at no cost here.
struct TGlBackend {
    void Begin(GLenum primitive) { glBegin(primitive); }
    void End() { glEnd(); }
    void Enable(GLenum cap) { glEnable(cap); }
    void Disable(GLenum cap) { glDisable(cap); }
    void Color3f(GLfloat r, GLfloat g, GLfloat b) { glColor3f(r, g, b); }
    void Normal3f(GLfloat x, GLfloat y, GLfloat z) { glNormal3f(x, y, z); }
    void Vertex3f(GLfloat x, GLfloat y, GLfloat z) { glVertex3f(x, y, z); }
};

namespace drawmodes {

// One column of the three grids, read without bounds checks once the extent is known to be
// covered.
struct TColumn {
    const Extended *Heights;
    const TNormal *Normals;
    const TVertexColor *Colors;
    GLfloat X; // x - CenterX
};

inline TColumn Column(const THeightField &field, int x, int centerX) {
    return {field.Heights[x].data(), field.Normals[x].data(), field.Colors[x].data(),
            static_cast<GLfloat>(x - centerX)};
}

// Col, Nrm, Vtx of grid point (column, y), in that order, each only when asked for.
template <bool WithColor, bool WithNormal, class GL>
inline void Point(GL &gl, const TColumn &column, int y, GLfloat z, Extended heightBias) {
    if constexpr (WithColor) {
        const TVertexColor &c = column.Colors[y];
        gl.Color3f(c.R, c.G, c.B);
    }
    if constexpr (WithNormal) {
        const TNormal &n = column.Normals[y];
        gl.Normal3f(static_cast<GLfloat>(n.Items[0]), static_cast<GLfloat>(n.Items[1]),
                    static_cast<GLfloat>(n.Items[2]));
    }
    // The height difference is formed in extended precision, then rounded once.
    gl.Vertex3f(column.X, static_cast<GLfloat>(column.Heights[y] - heightBias), z);
}

// One pass over every cell, x from 2 to GridWidth - 2 outside, y from 2 to GridHeight - 2 inside.
// Lines: pass 1 joins (x, y) to (x, y + 1), pass 2 joins (x, y) to (x + 1, y). Triangles: pass 1
// is (x, y), (x + 1, y), (x + 1, y + 1), pass 2 is (x, y), (x, y + 1), (x + 1, y + 1).
template <int Pass, bool Triangles, bool WithColor, bool WithNormal, class GL>
void Cells(GL &gl, const THeightField &field, const TFrameCenter &center) {
    const int lastX = field.GridWidth - 2;
    const int lastY = field.GridHeight - 2;
    const Extended bias = center.HeightBias;
    for (int x = 2; x <= lastX; ++x) {
        const TColumn here = Column(field, x, center.CenterX);
        const TColumn right = Column(field, x + 1, center.CenterX);
        for (int y = 2; y <= lastY; ++y) {
            const GLfloat z = static_cast<GLfloat>(y - center.CenterZ);
            const GLfloat zNext = static_cast<GLfloat>(y + 1 - center.CenterZ);
            Point<WithColor, WithNormal>(gl, here, y, z, bias);
            if constexpr (Triangles) {
                if constexpr (Pass == 1)
                    Point<WithColor, WithNormal>(gl, right, y, z, bias);
                else
                    Point<WithColor, WithNormal>(gl, here, y + 1, zNext, bias);
                Point<WithColor, WithNormal>(gl, right, y + 1, zNext, bias);
            } else {
                if constexpr (Pass == 1)
                    Point<WithColor, WithNormal>(gl, here, y + 1, zNext, bias);
                else
                    Point<WithColor, WithNormal>(gl, right, y, z, bias);
            }
        }
    }
}

// Both passes inside one glBegin/glEnd: every cell of pass 1 before any of pass 2.
template <GLenum Primitive, bool WithColor, bool WithNormal, class GL>
void Passes(GL &gl, const THeightField &field, const TFrameCenter &center) {
    constexpr bool triangles = Primitive == GL_TRIANGLES;
    gl.Begin(Primitive);
    Cells<1, triangles, WithColor, WithNormal>(gl, field, center);
    Cells<2, triangles, WithColor, WithNormal>(gl, field, center);
    gl.End();
}

} // namespace drawmodes

// The relief in one mode through the given GL. Throws std::runtime_error, before reading any
// grid element, when the dimensions do not match the grids (a load that failed half-way).
template <class GL>
void DrawReliefWith(GL &gl, TDrawMode mode, const THeightField &field, const TFrameCenter &center) {
    if (!GridsCover(field))
        throw std::runtime_error("height-field dimensions do not match its grids");
    using drawmodes::Passes;
    switch (mode) {
    case TDrawMode::Wireframe:
        gl.Disable(GL_LIGHTING);
        gl.Disable(GL_LIGHT0);
        gl.Color3f(1, 1, 1);
        Passes<GL_LINES, true, false>(gl, field, center);
        break;
    case TDrawMode::Lit:
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.Color3f(1, 1, 1);
        Passes<GL_TRIANGLES, false, true>(gl, field, center);
        break;
    case TDrawMode::LitColored:
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.Enable(GL_COLOR_MATERIAL);
        gl.Color3f(1, 1, 1);
        Passes<GL_TRIANGLES, true, true>(gl, field, center);
        gl.Disable(GL_COLOR_MATERIAL);
        break;
    case TDrawMode::Colored:
        Passes<GL_TRIANGLES, true, false>(gl, field, center);
        gl.Disable(GL_COLOR_MATERIAL);
        break;
    }
}

} // namespace dizerivuz
