#include "DrawModes.h"
#include "ImageChecks.h"
#include "Loader.h"
#include "MeshExport.h"
#include "MeshParts.h"
#include "MeshTools.h"
#include "RecordingGl.h"
#include "Records.h"
#include "ShortDevice.h"
#include "Snapshot.h"
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dizerivuz {
namespace {

// A corner of a triangle as pane 3 sends it: its colour, normal and point.
struct TDrawnCorner {
    GLfloat Color[3], Normal[3], Position[3];
};
using TDrawnTriangle = std::array<TDrawnCorner, 3>;

// The triangles of the lit coloured pane through the recording backend, in drawing order: all
// first triangles of the cells, then all second ones.
std::vector<TDrawnTriangle> DrawnTriangles(const THeightField &field) {
    TRecorder gl;
    DrawReliefWith(gl, TDrawMode::LitColored, field, FrameCenter(field));
    std::vector<TDrawnTriangle> triangles;
    TDrawnCorner corner{};
    int corners = 0;
    for (const TCall &call : gl.Calls) {
        const GLfloat values[3] = {call.A, call.B, call.C};
        GLfloat *to = call.Op == 'C'   ? corner.Color
                      : call.Op == 'N' ? corner.Normal
                      : call.Op == 'V' ? corner.Position
                                       : nullptr;
        if (to == nullptr)
            continue;
        std::copy_n(values, 3, to);
        if (call.Op != 'V')
            continue;
        if (corners % 3 == 0)
            triangles.emplace_back();
        triangles.back()[corners % 3] = corner;
        ++corners;
    }
    return triangles;
}

// A drawn triangle as the reader prints it for a format (STL's facet normal left out).
QString ReaderLine(const TDrawnTriangle &t, TMeshFormat format) {
    QStringList corners;
    for (const TDrawnCorner &c : t) {
        QString text = BitsOf(c.Position);
        if (format != TMeshFormat::Stl)
            text += "," + BitsOf(c.Normal) + ",";
        if (format == TMeshFormat::Ply)
            text += QStringLiteral("%1,%2,%3")
                        .arg(std::lround(c.Color[0] * 255.0))
                        .arg(std::lround(c.Color[1] * 255.0))
                        .arg(std::lround(c.Color[2] * 255.0));
        else if (format == TMeshFormat::Obj)
            text += BitsOf(c.Color);
        corners << text;
    }
    return corners.join(' ');
}

// Checks STL lines' facet normals against their corners (unit length, right-hand rule) and gives
// the lines without them.
QStringList WithoutFacetNormals(const QStringList &lines) {
    QStringList corners;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(QStringLiteral(" n="));
        EXPECT_GT(at, 0) << line.toStdString();
        const QStringList p = line.left(at).split(QRegularExpression("[ ,]"));
        const QStringList n = line.mid(at + 3).split(',');
        if (p.size() != 9 || n.size() != 3) {
            ADD_FAILURE() << line.toStdString();
            continue;
        }
        double v[9];
        for (int k = 0; k < 9; ++k)
            v[k] = FloatOfBits(p[k]);
        const double u[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
        const double w[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
        double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                           u[0] * w[1] - u[1] * w[0]};
        const double length = std::hypot(cross[0], cross[1], cross[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(FloatOfBits(n[k]), cross[k] / length, 1e-6) << line.toStdString();
        corners << line.left(at);
    }
    return corners;
}

struct TMeshCase {
    TMeshFormat Format;
    bool Solid;
    int Width, Height;
};

void PrintTo(const TMeshCase &c, std::ostream *os) {
    *os << MeshExtension(c.Format).toStdString() << (c.Solid ? " solid " : " ") << c.Width << "x"
        << c.Height;
}

class MeshReadBack : public SnapshotCommand, public ::testing::WithParamInterface<TMeshCase> {};

// Every triangle of the file, read by another program, is a triangle the pane draws with its
// corners' points, normals and colours bit for bit, in the same corner order: for the solid,
// with the first triangle of each cell turned, and closed by walls and a base.
TEST_P(MeshReadBack, HoldsExactlyTheSurfaceDrawn) {
    const TMeshCase &c = GetParam();
    const QString picture = Picture(c.Width, c.Height);
    TBitmap bitmap;
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(picture, bitmap, field));
    const std::vector<TDrawnTriangle> drawn = DrawnTriangles(field);
    const long long columns = c.Width - 2, rows = c.Height - 2;
    const long long cells = (columns - 1) * (rows - 1);
    ASSERT_EQ(static_cast<long long>(drawn.size()), 2 * cells);

    // Upper case as well: the extension is matched in any case.
    const QString out =
        Path("relief.") + (c.Solid ? MeshExtension(c.Format).toUpper() : MeshExtension(c.Format));
    QStringList arguments{picture, out};
    if (c.Solid)
        arguments << "--solid";
    const TRun run = Run(arguments, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();

    const TReadBack read = ReadBack(out);
    ASSERT_TRUE(read.Ok) << read.Error.toStdString();
    const long long ring = 2 * (columns - 1) + 2 * (rows - 1);
    const long long gridEdges = (columns - 1) * rows + columns * (rows - 1) + cells;
    if (c.Format != TMeshFormat::Stl) {
        EXPECT_EQ(read.Points, columns * rows + (c.Solid ? ring + 1 : 0));
    }
    EXPECT_EQ(read.Triangles, 2 * cells + (c.Solid ? 3 * ring : 0));
    if (c.Solid) {
        // Every edge in two triangles that run it in opposite directions: closed and wound
        // consistently. Each point of the border ring adds an edge down, a diagonal of the wall,
        // an edge along the base and one to the base's centre.
        EXPECT_EQ(read.Edges, gridEdges + 4 * ring);
        EXPECT_EQ(read.EdgesTwice, read.Edges);
        EXPECT_EQ(read.EdgesOpposite, read.Edges);
    } else {
        // The grid's edges, those of the border in one triangle; as drawn, the two triangles
        // beside an inner edge run it the same way.
        EXPECT_EQ(read.Edges, gridEdges);
        EXPECT_EQ(read.EdgesOnce, ring);
        EXPECT_EQ(read.EdgesTwice, gridEdges - ring);
        EXPECT_EQ(read.EdgesOpposite, 0);
    }

    QStringList expected;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        TDrawnTriangle t = drawn[i];
        // The first triangles of the cells come first in the drawing.
        if (c.Solid && static_cast<long long>(i) < cells)
            std::swap(t[1], t[2]);
        expected << ReaderLine(t, c.Format);
    }
    QStringList surface = read.Lines.mid(0, static_cast<qsizetype>(2 * cells));
    if (c.Format == TMeshFormat::Stl)
        surface = WithoutFacetNormals(surface);
    expected.sort();
    surface.sort();
    ASSERT_EQ(surface.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(surface[i].toStdString(), expected[i].toStdString()) << "triangle " << i;
    if (c.Format == TMeshFormat::Stl)
        WithoutFacetNormals(read.Lines.mid(static_cast<qsizetype>(2 * cells)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MeshReadBack,
    ::testing::Values(
        TMeshCase{TMeshFormat::Ply, false, 40, 30}, TMeshCase{TMeshFormat::Stl, false, 40, 30},
        TMeshCase{TMeshFormat::Obj, false, 40, 30}, TMeshCase{TMeshFormat::Ply, true, 40, 30},
        TMeshCase{TMeshFormat::Stl, true, 40, 30}, TMeshCase{TMeshFormat::Obj, true, 40, 30},
        // The smallest drawn, and higher than wide.
        TMeshCase{TMeshFormat::Ply, true, 6, 6}, TMeshCase{TMeshFormat::Stl, false, 6, 6},
        TMeshCase{TMeshFormat::Obj, true, 7, 11},
        // Large enough to be written in many parts, made side by side.
        TMeshCase{TMeshFormat::Ply, true, 200, 150}, TMeshCase{TMeshFormat::Stl, true, 200, 150},
        TMeshCase{TMeshFormat::Obj, false, 200, 150}),
    [](const auto &info) {
        const TMeshCase &c = info.param;
        return MeshExtension(c.Format).toStdString() + (c.Solid ? "Solid" : "Surface") +
               std::to_string(c.Width) + "x" + std::to_string(c.Height);
    });

// assimp reads every format as the same number of triangles over the drawn extent: the solid's
// base one to two units below the lowest drawn point. PLY is indexed, one vertex a point, and
// both indexed formats join into one vertex a point; STL has three corners a triangle.
TEST_F(SnapshotCommand, AssimpReadsEveryFormatAsTheDrawnExtent) {
    TBitmap bitmap;
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(Picture(), bitmap, field));
    float low[3], high[3];
    std::fill_n(low, 3, INFINITY);
    std::fill_n(high, 3, -INFINITY);
    for (const TDrawnTriangle &t : DrawnTriangles(field))
        for (const TDrawnCorner &corner : t)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], corner.Position[k]);
                high[k] = std::max(high[k], corner.Position[k]);
            }
    const long long points = 38 * 28, triangles = 2 * 37 * 27, ring = 2 * 37 + 2 * 27;
    for (bool solid : {false, true})
        for (TMeshFormat format : {TMeshFormat::Ply, TMeshFormat::Stl, TMeshFormat::Obj}) {
            const QString out = Path("relief.") + MeshExtension(format);
            QStringList arguments{Picture(), out};
            if (solid)
                arguments << "--solid";
            ASSERT_EQ(Run(arguments).ExitCode, 0);
            const std::string what = MeshExtension(format).toStdString() + (solid ? " solid" : "");
            const long long faces = triangles + (solid ? 3 * ring : 0);
            const long long vertices = points + (solid ? ring + 1 : 0);
            const TAssimpInfo joined = AssimpInfo(out, false);
            const TAssimpInfo raw = AssimpInfo(out, true);
            EXPECT_EQ(joined.Faces, faces) << what;
            EXPECT_EQ(raw.Faces, faces) << what;
            if (format == TMeshFormat::Stl) {
                EXPECT_EQ(raw.Vertices, 3 * faces) << what;
            } else {
                EXPECT_EQ(joined.Vertices, vertices) << what;
            }
            if (format == TMeshFormat::Ply) {
                EXPECT_EQ(raw.Vertices, vertices) << what;
            }
            float bottom[3] = {low[0], solid ? std::floor(low[1]) - 1 : low[1], low[2]};
            EXPECT_EQ(joined.Minimum, Point(bottom)) << what;
            EXPECT_EQ(joined.Maximum, Point(high)) << what;
        }
}

// ADMesh finds a --solid STL closed as it is, with nothing to mend, and finds the open surface's
// border where the grid has it: two corner triangles with two free edges, every other border
// triangle with one.
TEST_F(SnapshotCommand, AdmeshFindsTheSolidClosedAndTheSurfaceOpenAtItsBorder) {
    for (const QSize size : {QSize(40, 30), QSize(6, 6), QSize(9, 17)}) {
        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const QString solid = Path("solid.stl"), open = Path("open.stl");
        ASSERT_EQ(Run({Picture(size.width(), size.height()), solid, "--solid"}).ExitCode, 0);
        ASSERT_EQ(Run({Picture(size.width(), size.height()), open}).ExitCode, 0);
        const TTool closedRun = RunTool(QStringLiteral(DIZERIVUZ_ADMESH), {solid});
        ASSERT_EQ(closedRun.ExitCode, 0) << closedRun.Output.toStdString();
        const TAdmesh closed{closedRun.Output};
        EXPECT_EQ(closed.Number("Total disconnected facets"), 0) << what;
        EXPECT_EQ(closed.Number("Edges fixed"), 0) << what;
        EXPECT_EQ(closed.Number("Facets added"), 0) << what;
        EXPECT_EQ(closed.Number("Facets reversed"), 0) << what;
        EXPECT_EQ(closed.Number("Backwards edges"), 0) << what;
        EXPECT_EQ(closed.Number("Normals fixed"), 0) << what;
        EXPECT_EQ(closed.Number("Number of parts"), 1) << what;
        EXPECT_GT(closed.Number("Volume"), 0) << what;

        const TTool surfaceRun = RunTool(QStringLiteral(DIZERIVUZ_ADMESH), {open});
        ASSERT_EQ(surfaceRun.ExitCode, 0) << surfaceRun.Output.toStdString();
        const TAdmesh surface{surfaceRun.Output};
        const int columns = size.width() - 2, rows = size.height() - 2;
        const int border = 2 * (columns - 1) + 2 * (rows - 1);
        EXPECT_EQ(surface.Number("Number of facets"), 2 * (columns - 1) * (rows - 1)) << what;
        EXPECT_EQ(surface.Number("Facets with 1 disconnected edge"), border - 4) << what;
        EXPECT_EQ(surface.Number("Facets with 2 disconnected edges"), 2) << what;
        EXPECT_EQ(surface.Number("Facets with 3 disconnected edges"), 0) << what;
        EXPECT_EQ(surface.Number("Edges fixed"), 0) << what;
    }
}

// Below 6x6 nothing is drawn: the PNG is the viewer's black panes and the mesh is empty, and
// both say so; from 6x6 on neither says anything.
TEST_F(SnapshotCommand, APictureTooSmallToDrawIsNamed) {
    const struct {
        int Width, Height;
        bool Drawn;
    } cases[] = {{5, 5, false}, {5, 9, false}, {12, 3, false}, {6, 6, true}};
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.Width) + "x" + std::to_string(c.Height);
        const QString picture = Picture(c.Width, c.Height);
        const QString notice = QStringLiteral("dizerivuz-snapshot: %1 is %2x%3 pixels, below "
                                              "6x6: nothing was drawn")
                                   .arg(picture)
                                   .arg(c.Width)
                                   .arg(c.Height);
        const TRun png = Run({picture, Path("small.png"), "--size", "64x48"});
        EXPECT_EQ(png.ExitCode, 0) << what;
        EXPECT_EQ(png.Err.trimmed(), c.Drawn ? QString() : notice) << what;
        const QImage image(Path("small.png"), "PNG");
        ASSERT_EQ(image.size(), QSize(64, 48)) << what;
        EXPECT_EQ(LitPixels(image) == 0, !c.Drawn) << what;

        const TRun ply = Run({picture, Path("small.ply")});
        EXPECT_EQ(ply.ExitCode, 0) << what;
        EXPECT_EQ(ply.Err.trimmed(), c.Drawn ? QString() : notice) << what;
        const TReadBack read = ReadBack(Path("small.ply"));
        ASSERT_TRUE(read.Ok) << read.Error.toStdString();
        EXPECT_EQ(read.Points, c.Drawn ? 16 : 0) << what;
        EXPECT_EQ(read.Triangles, c.Drawn ? 18 : 0) << what;
    }
}

// The graphics stack is never started for a mesh: with no EGL driver to be found the PNG
// cannot be drawn, and every mesh is still written.
TEST_F(SnapshotCommand, AMeshNeedsNoGraphicsStack) {
    const QStringList noDriver{"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"};
    const TRun png = Run({Picture(), Path("out.png")}, noDriver);
    EXPECT_EQ(png.ExitCode, 1);
    EXPECT_TRUE(png.Err.contains("no headless OpenGL context")) << png.Err.toStdString();
    for (const char *name : {"out.ply", "out.stl", "out.obj"}) {
        const TRun mesh = Run({Picture(), Path(name), "--solid"}, noDriver);
        EXPECT_EQ(mesh.ExitCode, 0) << name << ": " << mesh.Err.toStdString();
        EXPECT_TRUE(QFileInfo(Path(name)).size() > 0) << name;
    }
}

// A mesh goes to its file as the PNG does: whole or not at all, the reason named, devices and
// standard output written in place.
TEST_F(SnapshotCommand, MeshesAreWrittenWholeOrNotAtAll) {
    const QString out = Path("out.stl");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older mesh");
    }
    const TRun missing = Run({Picture(), Path("no-such-folder/out.ply")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.startsWith("dizerivuz-snapshot: cannot write " +
                                       Path("no-such-folder/out.ply") + ": "))
        << missing.Err.toStdString();

    const TRun full = Run({Picture(), "/dev/full", "--format", "stl"});
    EXPECT_EQ(full.ExitCode, 1);
    EXPECT_TRUE(full.Err.contains("cannot write /dev/full: No space left on device"))
        << full.Err.toStdString();

    const TRun good = Run({Picture(), out});
    ASSERT_EQ(good.ExitCode, 0) << good.Err.toStdString();
    EXPECT_EQ(QFileInfo(out).size(), 84 + 50 * 2 * 37 * 27);
    EXPECT_EQ(QDir(Dir.path()).entryList({"out.stl*"}, QDir::Files).size(), 1)
        << "a temporary file was left beside the mesh";

    // "-" is standard output; the format then comes from --format.
    const TRun piped = Run({Picture(), "-", "--format", "ply", "--solid"});
    ASSERT_EQ(piped.ExitCode, 0) << piped.Err.toStdString();
    EXPECT_TRUE(piped.Bytes.startsWith("ply\nformat binary_little_endian 1.0\n"));
    QFile copy(Path("piped.ply"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(piped.Bytes);
    copy.close();
    ASSERT_EQ(Run({Picture(), Path("file.ply"), "--solid"}).ExitCode, 0);
    QFile file(Path("file.ply"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(piped.Bytes, file.readAll()) << "standard output differs from the file";
    EXPECT_FALSE(QFileInfo::exists("-"));
}

TEST_F(SnapshotCommand, AMismatchedRecordIsADrawingFailureAndWritesNothing) {
    THeightField field;
    field.GridWidth = field.GridHeight = 8; // dimensions without grids
    TSnapshotOptions options;
    options.Output = Path("out.ply");
    options.Mesh = TMeshFormat::Ply;
    TOutputFile output;
    ASSERT_EQ(output.Open(options.Output, std::nullopt), QString());
    const TSnapshotResult result = ExportMesh(field, options, output);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Message, "dizerivuz-snapshot: Ошибка при прорисовке изображения\n");
    EXPECT_FALSE(QFileInfo::exists(options.Output));
}

// The viewer's height scale: the points rise as the panes draw them at that scale, across and
// along as they were, each with the unit normal of the scaled surface; at 1 nothing changes.
TEST(MeshHeightScale, PointsRiseAsTheViewerDrawsThemWithTheScaledSurfacesNormals) {
    THeightField field = SizedRecord(20, 15);
    for (int x = 0; x < field.GridWidth; ++x)
        for (int y = 0; y < field.GridHeight; ++y) {
            field.Normals[x][y] = TNormal{{1, 1, 1}};
            field.Heights[x][y] = 12 + 10 * std::sin(x / 3.0) * std::cos(y / 4.0);
            field.Colors[x][y] = {x / 19.0f, y / 14.0f, 0.5f};
        }
    NormalPass(field);
    const TReliefSurface drawn(field);
    for (const double scale : {1.0, 0.1, 3.0, 10.0}) {
        SCOPED_TRACE(scale);
        const TReliefSurface scaled(field, std::nullopt, false, scale);
        for (int c = 0; c < drawn.Columns(); ++c)
            for (int r = 0; r < drawn.Rows(); ++r) {
                const TSurfacePoint a = drawn.ReadPoint(c, r), b = scaled.ReadPoint(c, r);
                EXPECT_EQ(b.Position[0], a.Position[0]);
                EXPECT_EQ(b.Position[2], a.Position[2]);
                EXPECT_EQ(b.Position[1], static_cast<float>(a.Position[1] * scale));
                EXPECT_TRUE(std::equal(a.Color, a.Color + 3, b.Color));
                if (scale == 1) {
                    EXPECT_TRUE(std::equal(a.Normal, a.Normal + 3, b.Normal));
                    continue;
                }
                const double along[3] = {a.Normal[0], a.Normal[1] / scale, a.Normal[2]};
                const double length = std::hypot(along[0], along[1], along[2]);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(b.Normal[k], along[k] / length, 1e-6) << c << "," << r << " " << k;
            }
    }
}

TEST(MeshArguments, TheOutputsExtensionOrFormatChoosesTheMesh) {
    const struct {
        QStringList Arguments;
        std::optional<TMeshFormat> Mesh;
        bool Solid;
    } cases[] = {
        {{"in.bmp", "out.ply"}, TMeshFormat::Ply, false},
        {{"in.bmp", "OUT.STL"}, TMeshFormat::Stl, false},
        {{"in.bmp", "shots.png/out.Obj", "--solid"}, TMeshFormat::Obj, true},
        {{"in.bmp", "out.png"}, std::nullopt, false},
        {{"in.bmp", "out.ply.png"}, std::nullopt, false},
        {{"in.bmp", "-"}, std::nullopt, false},
        {{"in.bmp", "-", "--format", "STL", "--solid"}, TMeshFormat::Stl, true},
        {{"in.bmp", "/dev/stdout", "--format", "obj"}, TMeshFormat::Obj, false},
        {{"in.bmp", "relief.dat", "--format=ply"}, TMeshFormat::Ply, false},
        {{"in.bmp", "relief.ply", "--format", "ply"}, TMeshFormat::Ply, false},
        {{"in.bmp", "out", "--format", "png", "--size", "64x48"}, std::nullopt, false},
    };
    for (const auto &c : cases) {
        const TSnapshotArguments parsed = ParseSnapshotArguments(c.Arguments);
        const std::string what = c.Arguments.join(' ').toStdString();
        ASSERT_TRUE(parsed.Options) << what << ": " << parsed.UsageError.toStdString();
        EXPECT_EQ(parsed.Options->Mesh, c.Mesh) << what;
        EXPECT_EQ(parsed.Options->Solid, c.Solid) << what;
    }
}

TEST(MeshArguments, RefusesWhatDoesNotFitTheOutput) {
    const struct {
        QStringList Arguments;
        const char *Mentions;
    } cases[] = {
        {{"in.bmp", "out.png", "--solid"}, "--solid"},
        {{"in.bmp", "-", "--solid"}, "--solid"},
        {{"in.bmp", "out.ply", "--size", "64x48"}, "--size"},
        {{"in.bmp", "out.stl", "--pane", "2"}, "--pane"},
        {{"in.bmp", "out.obj", "--distance", "70"}, "--distance"},
        {{"in.bmp", "out.ply", "--fit"}, "--fit"},
        {{"in.bmp", "out.ply", "--rotate-x", "10"}, "--rotate-x"},
        {{"in.bmp", "out.ply", "--rotate-y", "10"}, "--rotate-y"},
        {{"in.bmp", "out.ply", "--format", "stl"}, "--format"},
        {{"in.bmp", "out.png", "--format", "obj"}, "--format"},
        {{"in.bmp", "out.stl", "--format", "png"}, "--format"},
        {{"in.bmp", "out.jpg", "--format", "ply"}, "--format"},
        {{"in.bmp", "-", "--format", "3mf"}, "--format must be"},
        {{"in.bmp", "out.jpg"}, "only PNG"},
        {{"in.bmp", "out.png", "--max-error", "1"}, "--max-error is for a mesh"},
        {{"in.bmp", "-", "--size-mm", "100"}, "--size-mm is for a mesh"},
        {{"in.bmp", "out.ply", "--max-error", "0"}, "--max-error must be"},
        {{"in.bmp", "out.ply", "--max-error", "-1"}, "--max-error must be"},
        {{"in.bmp", "out.ply", "--max-error", "1e3"}, "--max-error must be"},
        {{"in.bmp", "out.ply", "--max-error", "nan"}, "--max-error must be"},
        {{"in.bmp", "out.ply", "--size-mm", "100001"}, "--size-mm must be"},
        {{"in.bmp", "out.ply", "--height-mm", ""}, "--height-mm must be"},
        {{"in.bmp", "out.stl", "--base-mm", "2"}, "--base-mm sets the base of a solid"},
    };
    for (const auto &c : cases) {
        const TSnapshotArguments parsed = ParseSnapshotArguments(c.Arguments);
        const std::string what = c.Arguments.join(' ').toStdString();
        EXPECT_FALSE(parsed.Options) << what;
        EXPECT_TRUE(parsed.UsageError.contains(c.Mentions))
            << what << ": " << parsed.UsageError.toStdString();
    }
}

// Parts of uneven sizes, some slow to make, reach the device whole and in order, after what the
// sink held; a refused write stops the rest and names the device's reason.
TEST(MeshParts, PartsReachTheDeviceInOrderAndStopAtARefusal) {
    const THeightField field = SizedRecord(8, 8);
    const TReliefSurface surface(field);
    const mesh::TPartMaker make = [](int i, char *to, const mesh::TColumnPair &) {
        if (i % 7 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string text = "part " + std::to_string(i) + std::string(i % 13, '.') + "\n";
        std::memcpy(to, text.data(), text.size());
        return to + text.size();
    };
    std::string expected = "head\n";
    for (int i = 0; i < 300; ++i)
        expected += "part " + std::to_string(i) + std::string(i % 13, '.') + "\n";
    // 300 parts of one column each, made by four helpers, by one, or here.
    for (unsigned helpers : {4u, 1u, 0u}) {
        const mesh::TColumnRuns runs{1, 300, 300, helpers};
        {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            mesh::TSink sink(buffer);
            sink.Put("head\n", 5);
            mesh::WriteParts(sink, surface, runs, 64, make);
            EXPECT_TRUE(sink.Finish().isEmpty());
            EXPECT_EQ(buffer.data().toStdString(), expected) << helpers;
        }
        TShortDevice device(1000);
        mesh::TSink sink(device);
        sink.Put("head\n", 5);
        mesh::WriteParts(sink, surface, runs, 64, make);
        EXPECT_TRUE(sink.Failed());
        EXPECT_EQ(sink.Finish(), "no room left");
        EXPECT_EQ(device.Taken.toStdString(), expected.substr(0, device.Taken.size())) << helpers;
        EXPECT_LE(device.Taken.size(), 1000);
    }
}

} // namespace
} // namespace dizerivuz
