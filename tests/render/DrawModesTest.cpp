/*
 * Checks the GL call stream of the four draw modes without a GL context. Records filled with known
 * values go through DrawReliefWith into a TRecorder, and the tests read its Calls back: state
 * switches, then glBegin, attributes and vertices, glEnd and the switches after it. Vertex
 * positions are relative to FrameCenter, so the centre has to be added to get back to grid
 * indices. Further tests hold DrawnBox, NormalPass and ModelY against the same stream, and require
 * a record whose grids do not match its dimensions to be refused before the first call.
 */
#include "DrawModes.h"
#include "Loader.h"
#include "ModelSpace.h"
#include "RecordingGl.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace dizerivuz {
namespace {

// A record whose every value tells which grid point it came from: colour (x/8, y/8, 0.25),
// normal (x, y, 7), height 1 + x + y / 16.
THeightField TaggedField(int width, int height) {
    THeightField field = SizedRecord(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            // Eighths and sixteenths are exact in binary, so the tests can compare with EXPECT_EQ
            // and need no tolerance. Point (3, 4) gets height 4.25, normal (3, 4, 7) and colour
            // (0.375, 0.5, 0.25).
            field.Heights[x][y] = 1 + x + y / 16.0L;
            field.Normals[x][y] = {{static_cast<Extended>(x), static_cast<Extended>(y), 7}};
            field.Colors[x][y] = {x / 8.0f, y / 8.0f, 0.25f};
        }
    return field;
}

struct TPoint {
    int X, Y;
    bool operator==(const TPoint &) const = default;
};

// Comparing point lists as text makes a failure print the coordinates, as "(2,2)(2,3)".
std::string Text(const std::vector<TPoint> &points) {
    std::string s;
    for (const TPoint &p : points)
        s += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
    return s;
}

// Before and After hold what Switch returns for each call, with a space after every one, so the
// trailing spaces in the cases count.
struct TModeCase {
    const char *Name;
    TDrawMode Mode;
    std::string Before; // state switches before glBegin, as "op cap" letters
    GLenum Primitive;
    std::string Attributes; // per vertex, in call order
    std::string After;      // calls after glEnd
};

// Spells one call as its op letter and the capability's name, as "+lighting". A colour call ends
// up in the default branch and prints its three components with the six decimals of
// std::to_string. Any other call turns into a "?", which matches no expected string, so a stray
// state change fails the test.
std::string Switch(const TCall &call) {
    std::string s(1, call.Op);
    switch (call.Cap) {
    case GL_LIGHTING:
        return s + "lighting";
    case GL_LIGHT0:
        return s + "light0";
    case GL_COLOR_MATERIAL:
        return s + "colormaterial";
    default:
        if (call.Op == 'C')
            return "C" + std::to_string(call.A) + "," + std::to_string(call.B) + "," +
                   std::to_string(call.C);
        return s + "?";
    }
}

// The points are in model space, still relative to the frame's centre, and may be negative. Y
// takes the vertex's third coordinate, the grid row; the height is left out.
std::vector<TPoint> Vertices(const TRecorder &gl) {
    std::vector<TPoint> points;
    for (const TCall &c : gl.Calls)
        if (c.Op == 'V')
            points.push_back({static_cast<int>(c.A), static_cast<int>(c.C)});
    return points;
}

struct TSize {
    int Width, Height;
};

// GoogleTest finds these overloads through the types' namespace and uses them to show a parameter
// in its messages.
void PrintTo(const TModeCase &mode, std::ostream *os) {
    *os << mode.Name;
}
void PrintTo(const TSize &size, std::ostream *os) {
    *os << size.Width << "x" << size.Height;
}

class DrawModeStream : public ::testing::TestWithParam<std::tuple<TModeCase, TSize>> {};

// Splits the recorded stream into the switches before, the vertices inside and the calls after,
// checking each vertex's attributes against the grid point its position names. Pictures that are
// wider or higher than square catch columns and rows mixed up, and several columns a value kept
// for the wrong column.
TEST_P(DrawModeStream, EmitsTheCellsInTwoPassesWithAttributesInOrder) {
    const TModeCase &mode = std::get<0>(GetParam());
    const auto [w, h] = std::get<1>(GetParam());
    THeightField field = TaggedField(w, h);
    const TFrameCenter center = FrameCenter(field);
    // The checks below use 12 as a plain number and the centre to recover indices, so wrong values
    // here stop the test at once.
    ASSERT_EQ(center.CenterX, w / 2);
    ASSERT_EQ(center.CenterZ, h / 2);
    ASSERT_EQ(center.HeightBias, 12);
    TRecorder gl;
    DrawReliefWith(gl, mode.Mode, field, center);

    // The index i runs through the whole stream once and is never reset: up to glBegin, through
    // the vertices to glEnd, then over the rest.
    std::size_t i = 0;
    std::string before;
    for (; i < gl.Calls.size() && gl.Calls[i].Op != 'B'; ++i)
        before += Switch(gl.Calls[i]) + " ";
    EXPECT_EQ(before, mode.Before);
    ASSERT_LT(i, gl.Calls.size());
    EXPECT_EQ(gl.Calls[i].Cap, mode.Primitive);
    ++i;

    std::vector<TPoint> points;
    // Each turn consumes one vertex: the attribute calls before it, then the vertex itself. For
    // LitColored the collected letters must read "CNV".
    while (i < gl.Calls.size() && gl.Calls[i].Op != 'E') {
        std::string ops;
        std::size_t first = i;
        for (; i < gl.Calls.size() && gl.Calls[i].Op != 'V' && gl.Calls[i].Op != 'E'; ++i)
            ops += gl.Calls[i].Op;
        ASSERT_LT(i, gl.Calls.size());
        // Stopping at glEnd instead means attributes were sent that no vertex takes up.
        ASSERT_EQ(gl.Calls[i].Op, 'V') << "attributes after the last vertex";
        ops += 'V';
        ASSERT_EQ(ops, mode.Attributes) << "at vertex " << points.size();
        // i now stands one past the vertex, which is why the attribute loop below ends at k + 1 <
        // i.
        const TCall &v = gl.Calls[i++];
        const int x = static_cast<int>(v.A) + center.CenterX;
        const int y = static_cast<int>(v.C) + center.CenterZ;
        // The casts above cut off fractions, so going back must give the same position: with
        // centre 3, a vertex at -1.5 would become column 2 and return as -1.
        ASSERT_EQ(v.A, static_cast<GLfloat>(x - center.CenterX));
        ASSERT_EQ(v.C, static_cast<GLfloat>(y - center.CenterZ));
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
        EXPECT_EQ(v.B, static_cast<GLfloat>(field.Heights[x][y] - 12));
        // What a reader of model space gets for the point is what was drawn.
        EXPECT_EQ(ModelX(x, center), v.A);
        EXPECT_EQ(ModelY(field.Heights[x][y], center.HeightBias), v.B);
        EXPECT_EQ(ModelZ(y, center), v.C);
        for (std::size_t k = first; k + 1 < i; ++k) {
            const TCall &a = gl.Calls[k];
            if (a.Op == 'C') {
                EXPECT_EQ(a.A, field.Colors[x][y].R);
                EXPECT_EQ(a.B, field.Colors[x][y].G);
                EXPECT_EQ(a.C, field.Colors[x][y].B);
            } else {
                // The attribute string has already matched, so what is not a colour here is a
                // normal.
                EXPECT_EQ(a.A, x);
                EXPECT_EQ(a.B, y);
                EXPECT_EQ(a.C, 7);
            }
        }
        points.push_back({x, y});
    }
    // The loop above also ends when the calls run out; only a remaining call proves that it
    // stopped at glEnd.
    ASSERT_LT(i, gl.Calls.size()) << "no glEnd";
    ++i;
    std::string after;
    for (; i < gl.Calls.size(); ++i)
        after += Switch(gl.Calls[i]) + " ";
    EXPECT_EQ(after, mode.After);

    // (w - 3) x (h - 3) cells over columns and rows 2 to the last, every cell of pass 1 before
    // any of pass 2.
    std::vector<TPoint> expected;
    // For 6 x 6, x and y run from 2 to 4, which gives 9 cells, and x + 1 reaches the last column,
    // 5. Lines go along y in pass 1 and along x in pass 2, 36 vertices in all. Triangles take one
    // half of each cell per pass, both halves sharing the diagonal from (x, y) to (x + 1, y + 1),
    // 54 vertices in all.
    const bool lines = mode.Primitive == GL_LINES;
    for (int pass = 1; pass <= 2; ++pass)
        for (int x = 2; x <= w - 2; ++x)
            for (int y = 2; y <= h - 2; ++y) {
                if (lines && pass == 1)
                    expected.insert(expected.end(), {{x, y}, {x, y + 1}});
                else if (lines)
                    expected.insert(expected.end(), {{x, y}, {x + 1, y}});
                else if (pass == 1)
                    expected.insert(expected.end(), {{x, y}, {x + 1, y}, {x + 1, y + 1}});
                else
                    expected.insert(expected.end(), {{x, y}, {x, y + 1}, {x + 1, y + 1}});
            }
    EXPECT_EQ(Text(points), Text(expected));
}

// Four modes by three sizes make twelve tests, named like "Wireframe_6x6"; GoogleTest needs these
// names to be unique. Colored expects no switch before glBegin, yet color material is switched off
// after glEnd as in LitColored.
INSTANTIATE_TEST_SUITE_P(
    Modes, DrawModeStream,
    ::testing::Combine(
        ::testing::Values(
            TModeCase{"Wireframe", TDrawMode::Wireframe,
                      "-lighting -light0 C1.000000,1.000000,1.000000 ", GL_LINES, "CV", ""},
            TModeCase{"Lit", TDrawMode::Lit, "+lighting +light0 C1.000000,1.000000,1.000000 ",
                      GL_TRIANGLES, "NV", ""},
            TModeCase{"LitColored", TDrawMode::LitColored,
                      "+lighting +light0 +colormaterial C1.000000,1.000000,1.000000 ", GL_TRIANGLES,
                      "CNV", "-colormaterial "},
            TModeCase{"Colored", TDrawMode::Colored, "", GL_TRIANGLES, "CV", "-colormaterial "}),
        ::testing::Values(TSize{6, 6}, TSize{9, 7}, TSize{7, 10})),
    [](const auto &info) {
        const TSize size = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).Name) + "_" + std::to_string(size.Width) + "x" +
               std::to_string(size.Height);
    });

// Too small for a single cell: nothing between glBegin and glEnd, and no read past the grids
// (the sanitizer build would see one).
TEST(DrawModes, RecordsWithoutACellSendNoVertex) {
    // A side of 3 is the largest without a cell, since x would have to run from 2 to 3 - 2 = 1; a
    // side of 4 gives the first.
    for (const TSize size : {TSize{3, 3}, TSize{8, 2}, TSize{2, 8}, TSize{8, 0}, TSize{0, 0}})
        for (TDrawMode mode :
             {TDrawMode::Wireframe, TDrawMode::Lit, TDrawMode::LitColored, TDrawMode::Colored}) {
            THeightField field = TaggedField(size.Width, size.Height);
            TRecorder gl;
            DrawReliefWith(gl, mode, field, FrameCenter(field));
            EXPECT_EQ(Vertices(gl).size(), 0u) << size.Width << "x" << size.Height;
        }
}

// The box the snapshot fits its camera to is the box of every vertex the four modes send (the
// wire grid alone never reaches the last corner point): heights that rise and fall inside, and
// high and low points on the drawn extent's edges and just outside it, where they must not count.
TEST(DrawModes, DrawnBoxHoldsEveryVertexSentAndNoMore) {
    for (const TSize size : {TSize{6, 6}, TSize{9, 7}, TSize{5, 12}}) {
        THeightField field = TaggedField(size.Width, size.Height);
        for (int x = 0; x < size.Width; ++x)
            for (int y = 0; y < size.Height; ++y)
                field.Heights[x][y] = 10 + std::sin(x * 1.7L + y * 0.6L) * 9;
        // The wave above stays between 1 and 19. The 30 and the -7 are therefore the extremes of
        // the drawn part, while the 50 in column 1 and the -40 in row 0 would replace them if the
        // box took in points that are not drawn.
        field.Heights[1][3] = 50;                            // outside: never drawn
        field.Heights[3][0] = -40;                           // outside
        field.Heights[size.Width - 1][size.Height - 1] = 30; // the last point drawn
        field.Heights[2][size.Height - 1] = -7;
        // Starting from the infinities lets the first vertex set both corners.
        TVector low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
        for (TDrawMode mode :
             {TDrawMode::Wireframe, TDrawMode::Lit, TDrawMode::LitColored, TDrawMode::Colored}) {
            TRecorder gl;
            DrawReliefWith(gl, mode, field, FrameCenter(field));
            for (const TCall &c : gl.Calls)
                if (c.Op == 'V') {
                    low = {std::min<double>(low.X, c.A), std::min<double>(low.Y, c.B),
                           std::min<double>(low.Z, c.C)};
                    high = {std::max<double>(high.X, c.A), std::max<double>(high.Y, c.B),
                            std::max<double>(high.Z, c.C)};
                }
        }
        const TModelBox box = DrawnBox(field);
        const std::string what = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        // The comparison is exact, so the box has to carry the same rounding to float as the
        // vertices that were sent.
        EXPECT_EQ(box.Low.X, low.X) << what;
        EXPECT_EQ(box.Low.Y, low.Y) << what;
        EXPECT_EQ(box.Low.Z, low.Z) << what;
        EXPECT_EQ(box.High.X, high.X) << what;
        EXPECT_EQ(box.High.Y, high.Y) << what;
        EXPECT_EQ(box.High.Z, high.Z) << what;
    }
}

TEST(DrawModes, WireGridHasNoSegmentAlongTheLastColumnOrRow) {
    // Not square, and centred at (4, 3), so that columns and rows cannot be confused.
    THeightField field = TaggedField(9, 7);
    const TFrameCenter center = FrameCenter(field);
    TRecorder gl;
    DrawReliefWith(gl, TDrawMode::Wireframe, field, center);
    const std::vector<TPoint> v = Vertices(gl);
    // Two segments of two vertices for each of the 6 x 4 cells: 96.
    ASSERT_EQ(v.size(), 2u * 2 * (9 - 3) * (7 - 3));
    // In model space the last column is 9 - 1 - 4 = 4 and the last row 7 - 1 - 3 = 3.
    const int lastX = 9 - 1 - center.CenterX;
    const int lastY = 7 - 1 - center.CenterZ;
    int downSegments = 0, rightSegments = 0;
    // GL_LINES joins vertices in pairs, so each step of two is one segment. Equal X means it runs
    // down a column; otherwise it must run along a row.
    for (std::size_t i = 0; i < v.size(); i += 2) {
        const TPoint a = v[i], b = v[i + 1];
        EXPECT_GE(a.X, 2 - center.CenterX);
        EXPECT_GE(a.Y, 2 - center.CenterZ);
        if (a.X == b.X) {
            ++downSegments;
            EXPECT_EQ(b.Y, a.Y + 1);
            // A segment along x may end on the last column, but none may run down it.
            EXPECT_NE(a.X, lastX) << "segment along the last column";
        } else {
            ++rightSegments;
            EXPECT_EQ(b.X, a.X + 1);
            EXPECT_EQ(b.Y, a.Y);
            EXPECT_NE(a.Y, lastY) << "segment along the last row";
        }
    }
    EXPECT_EQ(downSegments, 6 * 4);
    EXPECT_EQ(rightSegments, 6 * 4);
}

TEST(DrawModes, LastColumnAndRowCarryTheUnnormalisedNormal) {
    THeightField field = TaggedField(8, 7);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 7; ++y) {
            field.Heights[x][y] = ((x * 7 + y * 3) % 5) / 3.0L;
            // A marker of length about 1.73, so a normal that NormalPass has not replaced is easy
            // to tell from a unit one.
            field.Normals[x][y] = {{1, 1, 1}};
        }
    NormalPass(field);
    const TFrameCenter center = FrameCenter(field);
    for (TDrawMode mode : {TDrawMode::Lit, TDrawMode::LitColored}) {
        TRecorder gl;
        DrawReliefWith(gl, mode, field, center);
        int edge = 0;
        // Follows GL's current normal: the latest one sent applies to each vertex after it. The
        // pointer into Calls stays valid because the drawing is finished and nothing is added any
        // more.
        const TCall *normal = nullptr;
        for (const TCall &c : gl.Calls) {
            if (c.Op == 'N')
                normal = &c;
            if (c.Op != 'V')
                continue;
            ASSERT_NE(normal, nullptr);
            const int x = static_cast<int>(c.A) + center.CenterX;
            const int y = static_cast<int>(c.C) + center.CenterZ;
            const double length =
                std::sqrt(double(normal->A) * normal->A + double(normal->B) * normal->B +
                          double(normal->C) * normal->C);
            // In this 8 x 7 record column 7 and row 6 are the last, and NormalPass leaves the
            // marker there. Every other drawn point must have a unit normal that points upwards.
            if (x == 7 || y == 6) {
                ++edge;
                EXPECT_EQ(normal->A, 1);
                EXPECT_EQ(normal->B, 1);
                EXPECT_EQ(normal->C, 1);
            } else {
                EXPECT_NEAR(length, 1, 1e-6) << x << "," << y;
                EXPECT_GT(normal->B, 0);
            }
        }
        // Makes sure that the edge was drawn at all, or the exact checks above would never have
        // run.
        EXPECT_GT(edge, 0);
    }
}

TEST(DrawModes, HeightDifferenceIsFormedInExtendedPrecision) {
    THeightField field = TaggedField(6, 6);
    // 12 + 2^-60 is 12 in float and in double; only the extended difference keeps the 2^-60.
    field.Heights[3][3] = 12 + std::ldexp(1.0L, -60);
    TRecorder gl;
    DrawReliefWith(gl, TDrawMode::Colored, field, FrameCenter(field));
    bool seen = false;
    for (const TCall &c : gl.Calls)
        if (c.Op == 'V' && c.A == 0 && c.C == 0) {
            seen = true;
            EXPECT_EQ(c.B, std::ldexp(1.0f, -60));
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(ModelY(field.Heights[3][3], FrameCenter(field).HeightBias), std::ldexp(1.0f, -60));
}

// Break damages a sound 7 x 7 record in one way; lambdas without captures convert to this plain
// function pointer.
struct TMismatch {
    const char *Name;
    void (*Break)(THeightField &);
};

class MismatchedRecord : public ::testing::TestWithParam<TMismatch> {};

TEST_P(MismatchedRecord, ThrowsBeforeDrawingAnything) {
    THeightField field = TaggedField(7, 7);
    GetParam().Break(field);
    // Every mode must refuse every damage, even in a grid it sends nothing from: Wireframe sends
    // no normals and Lit no grid colours.
    for (TDrawMode mode :
         {TDrawMode::Wireframe, TDrawMode::Lit, TDrawMode::LitColored, TDrawMode::Colored}) {
        TRecorder gl;
        // The centre is written out for the undamaged record, so that the field is the only bad
        // input.
        EXPECT_THROW(DrawReliefWith(gl, mode, field, TFrameCenter{3, 3, 12}), std::runtime_error);
        // Not even a state switch may come before the check, or the exception would leave GL
        // changed.
        EXPECT_TRUE(gl.Calls.empty());
    }
}

// Column 0 is never drawn, yet emptying its colours must still be noticed. A negative width is an
// error too, whereas a width of zero simply draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Records, MismatchedRecord,
    ::testing::Values(
        // The dimensions of a larger picture over the grids of a smaller one.
        TMismatch{"WiderThanGrids", [](THeightField &f) { f.GridWidth = 9; }},
        TMismatch{"HigherThanGrids", [](THeightField &f) { f.GridHeight = 8; }},
        TMismatch{"HeightsColumnShort", [](THeightField &f) { f.Heights[6].resize(3); }},
        TMismatch{"NormalsMissingColumn", [](THeightField &f) { f.Normals.pop_back(); }},
        TMismatch{"ColorsColumnEmpty", [](THeightField &f) { f.Colors[0].clear(); }},
        TMismatch{"NegativeWidth", [](THeightField &f) { f.GridWidth = -7; }}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
} // namespace dizerivuz
