#pragma once

#include "FrameValues.h"
#include "GlBackend.h"
#include "HeightField.h"
#include "ModelSpace.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace dizerivuz {

namespace drawmodes {

// One column of the three grids, read without bounds checks once the extent is known to be
// covered.
struct TColumn {
    const Extended *Heights;
    const TNormal *Normals;
    const TVertexColor *Colors;
    GLfloat X; // model X
};

inline TColumn Column(const THeightField &field, int x, const TFrameCenter &center) {
    return {field.Heights[x].data(), field.Normals[x].data(), field.Colors[x].data(),
            ModelX(x, center)};
}

// A hint only: the address may lie past the end of the column, and is never read.
inline void Prefetch(const void *from, std::size_t bytesAhead) {
    __builtin_prefetch(
        reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(from) + bytesAhead));
}

// What one grid point needs converted from extended precision, rounded to single. Colours are
// single already and are sent straight from the record.
template <bool WithNormal> struct TConverted {
    GLfloat Normal[3];
    GLfloat Height;
};
template <> struct TConverted<false> { GLfloat Height; };

template <bool WithNormal>
inline void Convert(TConverted<WithNormal> &p, const TColumn &column, int y,
                    const double &heightBias) {
    if constexpr (WithNormal)
        ModelNormal(column.Normals[y], p.Normal);
    p.Height = ModelY(column.Heights[y], heightBias);
}

// Col, Nrm, Vtx of point (column, y), in that order, each only when the mode sends it.
template <bool WithColor, bool WithNormal, class GL>
inline void Emit(GL &gl, const TColumn &column, int y, GLfloat z, const TConverted<WithNormal> &p) {
    if constexpr (WithColor) {
        const TVertexColor &c = column.Colors[y];
        gl.Color3f(c.R, c.G, c.B);
    }
    if constexpr (WithNormal)
        gl.Normal3f(p.Normal[0], p.Normal[1], p.Normal[2]);
    gl.Vertex3f(column.X, p.Height, z);
}

// Asks for the next lines of a column that comes from memory.
template <bool WithColor, bool WithNormal> inline void PrefetchAhead(const TColumn &column, int y) {
    Prefetch(column.Heights + y, 24 * sizeof(Extended));
    if constexpr (WithNormal) {
        Prefetch(column.Normals + y, 12 * sizeof(TNormal));
        Prefetch(column.Normals + y, 12 * sizeof(TNormal) + 64);
    }
    if constexpr (WithColor)
        Prefetch(column.Colors + y, 32 * sizeof(TVertexColor));
}

// One pass over every cell, x from 2 to GridWidth - 2 outside, y from 2 to GridHeight - 2 inside.
// Lines: pass 1 joins (x, y) to (x, y + 1), pass 2 joins (x, y) to (x + 1, y). Triangles: pass 1
// is (x, y), (x + 1, y), (x + 1, y + 1), pass 2 is (x, y), (x, y + 1), (x + 1, y + 1).
// Converting extended values dominates our own cost, so no point is converted twice in a pass:
// the vertical segments hand each point on to the next cell of the column, and the passes that
// reach into the right-hand column convert it once, use it, and keep it for the next column's
// cells, where it is the left-hand one. Only this pass's two columns are kept.
template <int Pass, bool Triangles, bool WithColor, bool WithNormal, class GL>
void Cells(GL &gl, const THeightField &field, const TFrameCenter &center) {
    const int lastX = field.GridWidth - 2;
    const int lastY = field.GridHeight - 2;
    if (lastX < FirstDrawn || lastY < FirstDrawn)
        return;
    const double bias = center.HeightBias; // exact: an int
    using TValues = TConverted<WithNormal>;
    const auto z = [&](int y) { return ModelZ(y, center); };
    if constexpr (!Triangles && Pass == 1) {
        for (int x = FirstDrawn; x <= lastX; ++x) {
            const TColumn here = Column(field, x, center);
            const TColumn right = Column(field, x + 1, center);
            TValues carried, next;
            Convert(carried, here, FirstDrawn, bias);
            for (int y = FirstDrawn; y <= lastY; ++y) {
                // The next column comes from memory: ask for it a few lines ahead.
                PrefetchAhead<WithColor, WithNormal>(right, y);
                Convert(next, here, y + 1, bias);
                Emit<WithColor>(gl, here, y, z(y), carried);
                Emit<WithColor>(gl, here, y + 1, z(y + 1), next);
                carried = next;
            }
        }
    } else {
        // Triangles reach row y + 1, the horizontal segments only row y.
        constexpr int reach = Triangles ? 1 : 0;
        const auto rows = static_cast<std::size_t>(lastY + reach) + 1;
        auto here = std::make_unique_for_overwrite<TValues[]>(rows);
        auto right = std::make_unique_for_overwrite<TValues[]>(rows);
        TColumn left = Column(field, FirstDrawn, center);
        for (int y = FirstDrawn; y <= lastY + reach; ++y)
            Convert(here[y], left, y, bias);
        for (int x = FirstDrawn; x <= lastX; ++x) {
            const TColumn next = Column(field, x + 1, center);
            const TValues *h = here.get();
            TValues *r = right.get();
            if constexpr (Triangles)
                Convert(r[FirstDrawn], next, FirstDrawn, bias);
            for (int y = FirstDrawn; y <= lastY; ++y) {
                PrefetchAhead<WithColor, WithNormal>(next, y);
                Convert(r[y + reach], next, y + reach, bias);
                const GLfloat z0 = z(y), z1 = z(y + 1);
                if constexpr (Triangles && Pass == 1) {
                    Emit<WithColor>(gl, left, y, z0, h[y]);
                    Emit<WithColor>(gl, next, y, z0, r[y]);
                    Emit<WithColor>(gl, next, y + 1, z1, r[y + 1]);
                } else if constexpr (Triangles) {
                    Emit<WithColor>(gl, left, y, z0, h[y]);
                    Emit<WithColor>(gl, left, y + 1, z1, h[y + 1]);
                    Emit<WithColor>(gl, next, y + 1, z1, r[y + 1]);
                } else {
                    Emit<WithColor>(gl, left, y, z0, h[y]);
                    Emit<WithColor>(gl, next, y, z0, r[y]);
                }
            }
            here.swap(right);
            left = next;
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

// Each mode's state switches around its passes, and nothing more. `passes` is called with the
// mode's primitive and whether it sends colours and normals, as compile-time constants.
template <class GL, class PassesOf> void WithModeState(GL &gl, TDrawMode mode, PassesOf &&passes) {
    using Lines = std::integral_constant<GLenum, GL_LINES>;
    using Triangles = std::integral_constant<GLenum, GL_TRIANGLES>;
    switch (mode) {
    case TDrawMode::Wireframe:
        gl.Disable(GL_LIGHTING);
        gl.Disable(GL_LIGHT0);
        gl.Color3f(1, 1, 1);
        passes(Lines{}, std::true_type{}, std::false_type{});
        break;
    case TDrawMode::Lit:
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.Color3f(1, 1, 1);
        passes(Triangles{}, std::false_type{}, std::true_type{});
        break;
    case TDrawMode::LitColored:
        gl.Enable(GL_LIGHTING);
        gl.Enable(GL_LIGHT0);
        gl.Enable(GL_COLOR_MATERIAL);
        gl.Color3f(1, 1, 1);
        passes(Triangles{}, std::true_type{}, std::true_type{});
        gl.Disable(GL_COLOR_MATERIAL);
        break;
    case TDrawMode::Colored:
        passes(Triangles{}, std::true_type{}, std::false_type{});
        gl.Disable(GL_COLOR_MATERIAL);
        break;
    }
}

// The relief in one mode through the given GL. Throws std::runtime_error, before reading any
// grid element, when the dimensions do not match the grids (a load that failed half-way).
template <class GL>
void DrawReliefWith(GL &gl, TDrawMode mode, const THeightField &field, const TFrameCenter &center) {
    if (!GridsCover(field))
        throw std::runtime_error("height-field dimensions do not match its grids");
    WithModeState(gl, mode, [&](auto primitive, auto withColor, auto withNormal) {
        drawmodes::Passes<decltype(primitive)::value, decltype(withColor)::value,
                          decltype(withNormal)::value>(gl, field, center);
    });
}

// DrawReliefWith on the current context's GL.
void DrawRelief(TDrawMode mode, const THeightField &field, const TFrameCenter &center);

} // namespace dizerivuz
