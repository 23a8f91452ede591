/*
 * Checks that the snapshot command's glTF output, as glb and as gltf, is valid and holds the same
 * mesh as its PLY output. The tests run the command on a generated picture and examine the file it
 * leaves. One hands that file to an external validator run under Node; the other reads it back and
 * compares it, triangle by triangle, with a PLY solid of the same picture.
 */
#include "MeshTools.h"
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace dizerivuz {
namespace {

// The counts start at -1, which no clean run gives, so a validator that fails to run cannot pass
// for one that found nothing.
struct TValidatorReport {
    long long Errors = -1, Warnings = -1;
    QString Text;
};

TValidatorReport Validate(const QString &file) {
    const TTool tool =
        RunTool(QStringLiteral(DIZERIVUZ_NODE), {QStringLiteral(DIZERIVUZ_VALIDATE_GLTF),
                                                 QStringLiteral(DIZERIVUZ_GLTF_VALIDATOR), file});
    TValidatorReport report;
    report.Text = tool.Output;
    // After a failed run the counts stay at -1 and the caller's comparisons with 0 fail, printing
    // the tool's output kept in Text.
    if (tool.ExitCode == 0) {
        report.Errors = Field(tool.Output, "errors");
        report.Warnings = Field(tool.Output, "warnings");
    }
    return report;
}

// The Khronos validator finds no error and no warning in either form of glTF, for the surface,
// the solid, a reduction, millimetres, a buffer of many parts and a picture too small to draw.
TEST_F(SnapshotCommand, TheKhronosValidatorFindsNothingWrong) {
    const struct {
        QSize Size;
        QStringList Options;
    } cases[] = {
        {{40, 30}, {}},
        {{40, 30}, {"--solid"}},
        {{200, 150}, {"--solid"}},
        {{40, 30}, {"--max-error", "1", "--solid"}},
        {{40, 30}, {"--size-mm", "80", "--height-mm", "5", "--solid", "--max-error", "0.5"}},
        {{40, 30}, {"--size-mm", "80"}},
        {{5, 5}, {}},
    };
    for (const auto &c : cases)
        for (const char *extension : {"glb", "gltf"}) {
            const std::string what = std::string(extension) + " " + std::to_string(c.Size.width()) +
                                     "x" + std::to_string(c.Size.height()) + " " +
                                     c.Options.join(' ').toStdString();
            const QString out = Path("relief.") + extension;
            const TRun run =
                Run(QStringList{Picture(c.Size.width(), c.Size.height()), out} + c.Options);
            ASSERT_EQ(run.ExitCode, 0) << what << ": " << run.Err.toStdString();
            const TValidatorReport report = Validate(out);
            EXPECT_EQ(report.Errors, 0) << what << "\n" << report.Text.toStdString();
            EXPECT_EQ(report.Warnings, 0) << what << "\n" << report.Text.toStdString();
        }
}

// glTF holds the PLY's points and triangles, all facing up or out as in the PLY's solid, with
// each normal made unit length and each colour byte as its linear 16-bit value.
TEST_F(SnapshotCommand, GltfHoldsThePointsAndTrianglesOfTheMesh) {
    const QString picture = Picture(40, 30);
    // The first two columns and rows are not drawn, so 40 x 30 pixels give 38 x 28 points and 37 x
    // 27 = 999 cells, or 1998 triangles.
    const long long cells = 37 * 27;
    ASSERT_EQ(Run({picture, Path("solid.ply"), "--solid"}).ExitCode, 0);
    const TReadBack ply = ReadBack(Path("solid.ply"));
    ASSERT_TRUE(ply.Ok) << ply.Error.toStdString();
    // The sRGB decoding curve, scaled to 16 bits: byte 10 is 0.0392, on the straight part, and
    // gives 199; byte 11 is already on the power part; byte 255 gives 65535.
    const auto linear = [](int byte) {
        const double s = byte / 255.0;
        return std::lround(65535 * (s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4)));
    };
    for (const bool solid : {false, true})
        for (const char *extension : {"glb", "gltf"}) {
            const std::string what = std::string(extension) + (solid ? " solid" : "");
            const QString out = Path("relief.") + extension;
            QStringList arguments{picture, out};
            if (solid)
                arguments << "--solid";
            ASSERT_EQ(Run(arguments).ExitCode, 0) << what;
            const TReadBack gltf = ReadBack(out);
            ASSERT_TRUE(gltf.Ok) << what << ": " << gltf.Error.toStdString();
            EXPECT_EQ(gltf.Triangles, solid ? ply.Triangles : 2 * cells) << what;
            if (!solid) {
                // Facing up all over: every inner edge run both ways.
                EXPECT_EQ(gltf.EdgesOpposite, gltf.EdgesTwice) << what;
            }
            // Triangles are paired by position in the lists. The PLY is always the solid, so for
            // the open surface its first 1998 triangles must be the surface's own, in the same
            // order.
            for (qsizetype t = 0; t < gltf.Lines.size(); ++t) {
                const QStringList ours = gltf.Lines[t].split(' '), theirs = ply.Lines[t].split(' ');
                ASSERT_EQ(ours.size(), 3);
                for (int k = 0; k < 3; ++k) {
                    const QStringList o = ours[k].split(','), p = theirs[k].split(',');
                    ASSERT_EQ(o.size(), 9);
                    // Each corner has nine fields: position, normal, colour. Positions are
                    // compared as text, so they must agree exactly, while the normal is held to
                    // unit length within 1e-6.
                    EXPECT_EQ(o.mid(0, 3), p.mid(0, 3)) << what << " triangle " << t;
                    const double n[3] = {FloatOfBits(o[3]), FloatOfBits(o[4]), FloatOfBits(o[5])};
                    EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-6) << what;
                    for (int i = 0; i < 3; ++i)
                        EXPECT_EQ(o[6 + i].toLong(), linear(p[6 + i].toInt())) << what;
                }
            }
        }
}

} // namespace
} // namespace dizerivuz
