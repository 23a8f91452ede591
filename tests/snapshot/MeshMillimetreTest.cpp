/*
 * Checks meshes sized in millimetres at three levels: the points a surface object computes, the
 * files the snapshot command writes, and the parsing of the options that ask for them. Expected
 * sizes are worked out here from the picture's dimensions and its loaded heights, then compared
 * with what the surface or the mesh tools report. The last test covers output names whose format
 * is refused.
 */
#include "Loader.h"
#include "MeshTools.h"
#include "ReliefSurface.h"
#include "SnapshotArguments.h"
#include "SnapshotCommand.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace dizerivuz {
namespace {

// In millimetres the surface lies Z up from x = 0 and y = 0, the picture's top row at the far y
// so that it reads from above, its longer side the size asked for; height h stands at
// base + h / 25.5 * height, or scales as across without a height; normals turn and stay unit.
TEST(MeshMillimetres, PointsArePlacedZUpInMillimetres) {
    // The bitmap goes away with its temporary directory when the lambda returns; everything later
    // reads the loaded field. At 42 pixels wide the grey reaches 41 * 6 = 246, so the slope never
    // flattens at the 255 limit.
    const THeightField field = [] {
        TBitmap bitmap;
        THeightField f;
        QTemporaryDir dir;
        const QString file = dir.filePath("slope.bmp");
        EXPECT_TRUE(WriteTestPicture(file, {{42, 22}, [](int x, int) {
                                                const int v = std::min(255, x * 6);
                                                return qRgb(v, v, v);
                                            }}));
        EXPECT_FALSE(LoadPictureFile(file, bitmap, f));
        return f;
    }();
    // The same field without millimetres serves as the reference for normals and colours.
    const TReliefSurface drawn(field);
    // Forty drawn columns span 39 steps, so a size of 100 makes each step 100 / 39 = 2.564 and
    // puts column 39 at x = 100. A height of 10 makes each unit of height 10 / 25.5 = 0.392. With
    // no base given, a solid gets 2 and an open surface 0; with no size given, a step across stays
    // 1.
    const struct {
        TMillimetres Mm;
        bool Solid;
        double Across, Up, Base;
    } cases[] = {
        {{100.0, 10.0, 3.0}, true, 100.0 / 39, 10 / 25.5, 3},
        {{100.0, std::nullopt, std::nullopt}, true, 100.0 / 39, 100.0 / 39, 2},
        {{100.0, std::nullopt, std::nullopt}, false, 100.0 / 39, 100.0 / 39, 0},
        {{std::nullopt, 5.0, std::nullopt}, false, 1, 5 / 25.5, 0},
    };
    for (const auto &c : cases) {
        const TReliefSurface surface(field, c.Mm, c.Solid);
        ASSERT_EQ(surface.Columns(), 40);
        ASSERT_EQ(surface.Rows(), 20);
        EXPECT_EQ(surface.UpAxis(), 2);
        // In millimetres the base lies at 0 even when a level of -7 is passed in.
        EXPECT_EQ(surface.BaseLevel(-7), 0.0f);
        for (const auto &[column, row] : {std::pair{0, 0}, {39, 19}, {39, 0}, {17, 8}}) {
            const TSurfacePoint p = surface.ReadPoint(column, row);
            const TSurfacePoint d = drawn.ReadPoint(column, row);
            // Surface points count from the first drawn column and row, which are grid index 2:
            // point (17, 8) reads Heights[19][10].
            const double height = field.Heights[column + 2][row + 2];
            EXPECT_FLOAT_EQ(p.Position[0], column * c.Across);
            // Rows run down the picture while y runs up it, so row 19 lies at y = 0 and row 0 at
            // 19 steps, 48.72 for a size of 100. The same flip gives the expected normal its minus
            // sign.
            EXPECT_FLOAT_EQ(p.Position[1], (19 - row) * c.Across);
            EXPECT_FLOAT_EQ(p.Position[2], c.Base + height * c.Up);
            // The drawn normal turned to Z up and scaled as the surface is.
            const double n[3] = {d.Normal[0] / c.Across, -d.Normal[2] / c.Across,
                                 d.Normal[1] / c.Up};
            // Normals scale by the inverse of what positions scale by, hence the divisions above.
            // With 2.564 across and 0.392 up the relief is flattened and its normals lean towards
            // z; dividing by the length makes them unit again.
            const double length = std::hypot(n[0], n[1], n[2]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p.Normal[k], n[k] / length, 1e-6);
            EXPECT_EQ(std::vector<int>(p.Color, p.Color + 3),
                      std::vector<int>(d.Color, d.Color + 3));
        }
    }
}

// What a slicer sees: the solid stands on z = 0 with its longer side as asked and its top where
// the highest point's height puts it, closed with nothing to mend, in every format.
TEST_F(SnapshotCommand, ASolidInMillimetresStandsOnZeroAtItsSize) {
    const QString picture = Picture(40, 30);
    TBitmap bitmap;
    THeightField field;
    ASSERT_FALSE(LoadPictureFile(picture, bitmap, field));
    Extended highest = 0;
    // The search starts at 2 because undrawn columns and rows must not set the expected top.
    for (int x = 2; x < field.GridWidth; ++x)
        for (int y = 2; y < field.GridHeight; ++y)
            highest = std::max(highest, field.Heights[x][y]);
    // The base plus the scaled height: a highest point of 25.5 would give 3 + 10 = 13. The sum is
    // made in double and rounded to float once, since the extents below are compared for equality.
    const float top = static_cast<float>(3 + static_cast<double>(highest) * (10 / 25.5));
    // The 40 x 30 picture has 37 steps across and 27 deep, so a width of 100 gives a depth of
    // 72.97.
    const float depth = static_cast<float>(27 * (100.0 / 37));
    for (const char *extension : {"stl", "ply", "obj"})
        for (const QStringList &reduce : {QStringList{}, QStringList{"--max-error", "0.7"}}) {
            const std::string what = extension + (" " + reduce.join(' ').toStdString());
            const QString out = Path("print.") + extension;
            const TRun run = Run(QStringList{picture, out, "--solid", "--size-mm", "100",
                                             "--height-mm", "10", "--base-mm", "3"} +
                                 reduce);
            ASSERT_EQ(run.ExitCode, 0) << what << ": " << run.Err.toStdString();
            const TAssimpInfo info = AssimpInfo(out, false);
            const float low[3] = {0, 0, 0}, high[3] = {100, depth, top};
            EXPECT_EQ(info.Minimum, Point(low)) << what;
            EXPECT_EQ(info.Maximum, Point(high)) << what;
            const TReadBack read = ReadBack(out);
            ASSERT_TRUE(read.Ok) << read.Error.toStdString();
            // In a closed solid every edge is shared by two triangles that run it in opposite
            // directions; an open border or a flipped triangle would make the counts differ.
            EXPECT_EQ(read.EdgesOpposite, read.Edges) << what;
        }
    // Both STL runs wrote to this name, so admesh examines the later one, reduced with --max-error
    // 0.7.
    const TTool admesh = RunTool(QStringLiteral(DIZERIVUZ_ADMESH), {Path("print.stl")});
    ASSERT_EQ(admesh.ExitCode, 0) << admesh.Output.toStdString();
    const TAdmesh closed{admesh.Output};
    for (const char *label :
         {"Edges fixed", "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"})
        EXPECT_EQ(closed.Number(label), 0) << label;
    // The volume is signed, and facets facing inwards would make it negative.
    EXPECT_GT(closed.Number("Volume"), 0);
}

// Values may follow a space or an equals sign, and may lack the digits before or after the point,
// as in .25 and 1.
TEST(MeshArguments, TheMeshOptionsAreReadAsNumbers) {
    const struct {
        QStringList Arguments;
        std::optional<double> MaxError, Size, Height, Base;
    } cases[] = {
        {{"in.bmp", "out.ply", "--max-error", "0.5"}, 0.5, {}, {}, {}},
        {{"in.bmp", "out.glb", "--max-error=2"}, 2, {}, {}, {}},
        {{"in.bmp", "out.stl", "--max-error", ".25", "--size-mm", "120"}, 0.25, 120, {}, {}},
        {{"in.bmp", "out.stl", "--solid", "--height-mm", "8.5", "--base-mm", "1."}, {}, {}, 8.5, 1},
        {{"in.bmp", "-", "--format", "gltf", "--size-mm", "100000"}, {}, 100000, {}, {}},
    };
    for (const auto &c : cases) {
        const TSnapshotArguments parsed = ParseSnapshotArguments(c.Arguments);
        const std::string what = c.Arguments.join(' ').toStdString();
        ASSERT_TRUE(parsed.Options) << what << ": " << parsed.UsageError.toStdString();
        EXPECT_EQ(parsed.Options->MaxError, c.MaxError) << what;
        // Any one of the three sizes switches millimetres on and leaves the other two empty;
        // --max-error alone leaves them off. In the third case Size is 120 while Height and Base
        // have no value.
        const bool millimetres = c.Size || c.Height || c.Base;
        ASSERT_EQ(parsed.Options->Millimetres.has_value(), millimetres) << what;
        if (millimetres) {
            EXPECT_EQ(parsed.Options->Millimetres->Size, c.Size) << what;
            EXPECT_EQ(parsed.Options->Millimetres->Height, c.Height) << what;
            EXPECT_EQ(parsed.Options->Millimetres->Base, c.Base) << what;
        }
    }
}

// An output named for a mesh or scene format that is not written is a usage error, whatever its
// case and with --format too: exit 2, and nothing at that name.
TEST_F(SnapshotCommand, AnUnwrittenMeshFormatIsAUsageErrorAndWritesNothing) {
    // The name decides even when --format ply asks for a format that is written, and relief.OFF
    // covers upper case.
    for (const char *name : {"relief.3mf", "relief.OFF", "relief.dae", "relief.x3d", "relief.wrl",
                             "relief.fbx", "relief.usdz"})
        for (const QStringList &format : {QStringList{}, QStringList{"--format", "ply"}}) {
            const TRun run = Run(QStringList{Picture(), Path(name)} + format);
            EXPECT_EQ(run.ExitCode, 2) << name;
            EXPECT_TRUE(run.Err.contains("a format that is not written")) << run.Err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(Path(name))) << name;
        }
    const TRun help = Run({"--help"});
    for (const char *extension : {".3mf", ".off", ".dae", ".x3d", ".wrl", ".fbx", ".usd", ".glb",
                                  ".gltf", "--max-error", "--size-mm", "--height-mm", "--base-mm"})
        EXPECT_TRUE(help.Out.contains(extension)) << extension;
}

} // namespace
} // namespace dizerivuz
