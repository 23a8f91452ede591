#include "Loader.h"
#include "MeshTools.h"
#include "ReliefSurface.h"
#include "SnapshotCommand.h"
#include "SurfaceReduction.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

// Pictures with what makes a reduction hard: nothing to keep, a cliff, an even slope, noise, and
// the smallest shapes drawn.
enum class TKind { Flat, Step, Ramp, Noise };

struct TReductionCase {
    const char *Name;
    TKind Kind;
    int Width, Height;
    double MaxError;
};

void PrintTo(const TReductionCase &c, std::ostream *os) {
    *os << c.Name << " " << c.Width << "x" << c.Height << " within " << c.MaxError;
}

TTestPicture CasePicture(const TReductionCase &c) {
    const QSize size(c.Width, c.Height);
    switch (c.Kind) {
    case TKind::Flat:
        return Solid(size, qRgb(90, 140, 30));
    case TKind::Step:
        return {size, [w = c.Width](int x, int) {
                    return x < w / 2 ? qRgb(10, 0, 40) : qRgb(250, 255, 200);
                }};
    case TKind::Ramp:
        return Ramp(size, 60);
    default:
        return {size, [](int x, int y) {
                    std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
                    v = v * 1103515245u + 12345u;
                    return qRgb(static_cast<int>(v >> 24), static_cast<int>(v >> 16) & 255,
                                static_cast<int>(v >> 8) & 255);
                }};
    }
}

// A corner as the reader prints it for a PLY: position and normal bits, colour bytes.
QString PlyCorner(const TSurfacePoint &p) {
    return BitsOf(p.Position) + "," + BitsOf(p.Normal) +
           QStringLiteral(",%1,%2,%3").arg(p.Color[0]).arg(p.Color[1]).arg(p.Color[2]);
}

struct TCorner {
    double X, Y, Z;
    QString Text;
};

// The corners of a reader's triangle line.
std::vector<TCorner> Corners(const QString &line) {
    std::vector<TCorner> corners;
    for (const QString &corner : line.split(' ')) {
        const QStringList f = corner.split(',');
        corners.push_back({FloatOfBits(f[0]), FloatOfBits(f[1]), FloatOfBits(f[2]), corner});
    }
    return corners;
}

// Rasterises the triangles over the grid of drawn points (heights column by column, the first
// at left, top): each must face up, together they cover the drawn area once, and every drawn
// point lies within the bound of the triangle over it.
void ExpectWithinTheBound(const std::vector<std::array<TCorner, 3>> &triangles,
                          const std::vector<double> &heights, int columns, int rows, double left,
                          double top, double bound) {
    std::vector<int> covered(heights.size(), 0);
    double largest = 0, area = 0;
    for (const auto &t : triangles) {
        // Twice the area seen from above; positive facing up (Y up, X right, Z towards the eye).
        const double twice =
            (t[1].Z - t[0].Z) * (t[2].X - t[0].X) - (t[1].X - t[0].X) * (t[2].Z - t[0].Z);
        ASSERT_GT(twice, 0) << "facing down or flat: " << t[0].Text.toStdString();
        area += twice / 2;
        const auto [lowX, highX] = std::minmax({t[0].X, t[1].X, t[2].X});
        const auto [lowZ, highZ] = std::minmax({t[0].Z, t[1].Z, t[2].Z});
        for (double x = lowX; x <= highX; ++x)
            for (double z = lowZ; z <= highZ; ++z) {
                // The weight of each corner: twice the area of the triangle the point makes with
                // the other two.
                const auto weight = [&](const TCorner &a, const TCorner &b) {
                    return (b.Z - a.Z) * (x - a.X) - (b.X - a.X) * (z - a.Z);
                };
                const double w0 = weight(t[1], t[2]), w1 = weight(t[2], t[0]),
                             w2 = weight(t[0], t[1]);
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const double y = (w0 * t[0].Y + w1 * t[1].Y + w2 * t[2].Y) / twice;
                const auto i = static_cast<std::size_t>((x - left) * rows + (z - top));
                ++covered[i];
                largest = std::max(largest, std::abs(y - heights[i]));
            }
    }
    EXPECT_EQ(area, double(columns - 1) * (rows - 1));
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n > 0; }))
        << "a drawn point outside every triangle";
    EXPECT_LE(largest, bound + 1e-9);
}

class MeshReduction : public SnapshotCommand,
                      public ::testing::WithParamInterface<TReductionCase> {};

// Read back by another program and rasterised here over every drawn point, never through the
// reducer's own figures: every point of the mesh is a drawn point with its written values, every
// triangle faces up, the triangles cover the drawn area once, and every drawn point lies within
// the bound of the triangle over it.
TEST_P(MeshReduction, EveryDrawnPointLiesWithinTheBound) {
    const TReductionCase &c = GetParam();
    const QString picture = Path("case.bmp");
    ASSERT_TRUE(WriteTestPicture(picture, CasePicture(c)));
    TBitmap bitmap;
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(picture, bitmap, field));
    const TReliefSurface surface(field);
    const int columns = surface.Columns(), rows = surface.Rows();
    const float left = surface.ReadPoint(0, 0).Position[0],
                top = surface.ReadPoint(0, 0).Position[2];
    QHash<QString, QString> drawn; // x and z bits to the whole corner
    std::vector<double> heights(static_cast<std::size_t>(columns * rows));
    for (int x = 0; x < columns; ++x)
        for (int y = 0; y < rows; ++y) {
            const TSurfacePoint p = surface.ReadPoint(x, y);
            drawn.insert(Bits(p.Position[0]) + Bits(p.Position[2]), PlyCorner(p));
            heights[static_cast<std::size_t>(x * rows + y)] = p.Position[1];
        }

    const QString out = Path("reduced.ply");
    const QString bound = QString::number(c.MaxError);
    const TRun run = Run({picture, out, "--max-error", bound});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const TReadBack read = ReadBack(out);
    ASSERT_TRUE(read.Ok) << read.Error.toStdString();
    EXPECT_LE(read.Points, static_cast<long long>(columns) * rows);
    if (c.Kind == TKind::Flat || c.MaxError >= LargestHeight) {
        EXPECT_EQ(read.Points, 4);
        EXPECT_EQ(read.Triangles, 2);
    }

    std::vector<std::array<TCorner, 3>> triangles;
    for (const QString &line : read.Lines) {
        const std::vector<TCorner> t = Corners(line);
        ASSERT_EQ(t.size(), 3u);
        for (const TCorner &k : t) {
            const QString key = Bits(static_cast<float>(k.X)) + Bits(static_cast<float>(k.Z));
            ASSERT_TRUE(drawn.contains(key)) << "not a drawn point: " << k.Text.toStdString();
            EXPECT_EQ(k.Text, drawn.value(key));
        }
        triangles.push_back({t[0], t[1], t[2]});
    }
    ExpectWithinTheBound(triangles, heights, columns, rows, left, top, c.MaxError);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MeshReduction,
                         ::testing::Values(TReductionCase{"flat", TKind::Flat, 40, 30, 0.5},
                                           TReductionCase{"step", TKind::Step, 40, 30, 0.5},
                                           TReductionCase{"step", TKind::Step, 40, 30, 3},
                                           TReductionCase{"ramp", TKind::Ramp, 40, 30, 0.5},
                                           TReductionCase{"ramp", TKind::Ramp, 40, 30, 0.05},
                                           TReductionCase{"noise", TKind::Noise, 40, 30, 2},
                                           TReductionCase{"noise", TKind::Noise, 40, 30, 0.01},
                                           TReductionCase{"noise", TKind::Noise, 40, 30, 30},
                                           TReductionCase{"noise", TKind::Noise, 6, 6, 0.5},
                                           TReductionCase{"noise", TKind::Noise, 7, 11, 0.5},
                                           TReductionCase{"noise", TKind::Noise, 11, 7, 1},
                                           TReductionCase{"ramp", TKind::Ramp, 300, 200, 0.3}),
                         [](const auto &info) {
                             const TReductionCase &c = info.param;
                             std::string bound = std::to_string(c.MaxError);
                             std::replace(bound.begin(), bound.end(), '.', '_');
                             return std::string(c.Name) + std::to_string(c.Width) + "x" +
                                    std::to_string(c.Height) + "Within" + bound;
                         });

// At the viewer's height scale the bound holds for the heights as written, scaled.
TEST(MeshReductionScaled, TheBoundHoldsForTheScaledHeights) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("noise.bmp");
    ASSERT_TRUE(WriteTestPicture(picture, CasePicture({"noise", TKind::Noise, 30, 20, 0})));
    TBitmap bitmap;
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(picture, bitmap, field));
    for (const double scale : {0.25, 4.0}) {
        const TReliefSurface surface(field, std::nullopt, false, scale);
        const int columns = surface.Columns(), rows = surface.Rows();
        std::vector<double> heights;
        for (int x = 0; x < columns; ++x)
            for (int y = 0; y < rows; ++y)
                heights.push_back(surface.ReadPoint(x, y).Position[1]);
        const TReducedMesh reduced = ReduceSurface(surface, 0.5);
        std::vector<std::array<TCorner, 3>> triangles;
        for (const auto &t : reduced.Triangles) {
            std::array<TCorner, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const TGridPoint &g = reduced.Points[t[static_cast<std::size_t>(k)]];
                const TSurfacePoint p = surface.ReadPoint(g.Column, g.Row);
                corners[static_cast<std::size_t>(k)] = {p.Position[0], p.Position[1], p.Position[2],
                                                        PlyCorner(p)};
            }
            triangles.push_back(corners);
        }
        const TSurfacePoint first = surface.ReadPoint(0, 0);
        ExpectWithinTheBound(triangles, heights, columns, rows, first.Position[0],
                             first.Position[2], 0.5);
        EXPECT_LT(reduced.Points.size(), heights.size()) << scale;
    }
}

// A reduced solid closes as the whole one does: every edge in two triangles that run it in
// opposite directions, walls down from the kept border points to the same base, in every
// format; ADMesh finds its STL closed with nothing to mend.
TEST_F(SnapshotCommand, AReducedSolidIsClosed) {
    const QString picture = Picture(40, 30);
    ASSERT_EQ(Run({picture, Path("whole.ply"), "--solid"}).ExitCode, 0);
    const TAssimpInfo whole = AssimpInfo(Path("whole.ply"), false);
    for (const TMeshFormatEntry &f : MeshFormats()) {
        const QString out = Path("solid.") + QLatin1String(f.Word);
        const TRun run = Run({picture, out, "--solid", "--max-error", "1.5"});
        ASSERT_EQ(run.ExitCode, 0) << f.Word << ": " << run.Err.toStdString();
        const TReadBack read = ReadBack(out);
        ASSERT_TRUE(read.Ok) << f.Word << ": " << read.Error.toStdString();
        EXPECT_GT(read.Triangles, 0) << f.Word;
        EXPECT_EQ(read.EdgesTwice, read.Edges) << f.Word;
        EXPECT_EQ(read.EdgesOpposite, read.Edges) << f.Word;
        EXPECT_LT(read.Triangles, 2 * 37 * 27) << f.Word;
        if (f.Format != TMeshFormat::Gltf && f.Format != TMeshFormat::Glb) {
            const TAssimpInfo reduced = AssimpInfo(out, false);
            EXPECT_EQ(reduced.Minimum, whole.Minimum) << f.Word;
            EXPECT_EQ(reduced.Maximum, whole.Maximum) << f.Word;
        }
    }
    const TTool admesh = RunTool(QStringLiteral(DIZERIVUZ_ADMESH), {Path("solid.stl")});
    ASSERT_EQ(admesh.ExitCode, 0) << admesh.Output.toStdString();
    const TAdmesh closed{admesh.Output};
    for (const char *label : {"Total disconnected facets", "Edges fixed", "Facets added",
                              "Facets reversed", "Backwards edges", "Normals fixed"})
        EXPECT_EQ(closed.Number(label), 0) << label;
    EXPECT_EQ(closed.Number("Number of parts"), 1);
    EXPECT_GT(closed.Number("Volume"), 0);
}

} // namespace
} // namespace dizerivuz
