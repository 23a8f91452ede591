/*
 * Checks the probe that turns a pane pixel back into a grid point. Plane builds level or evenly
 * sloping records, so no part of the relief can hide another and a projected point is also the one
 * seen. Two tests probe fixed pixels, one for a hit and one for input that must give no answer.
 * The last needs a current GL context: SetupPaneView sets the matrices, gluProject carries grid
 * points through them, and the probe must name the same points again.
 */
#include "Probe.h"
#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "Records.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace dizerivuz;

namespace {

THeightField Plane(int width, int height, double (*heightAt)(int x, int y)) {
    // The probe reads the heights alone.
    THeightField field = SizedRecord(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            field.Heights[x][y] = heightAt(x, y);
    return field;
}

double Level(int, int) {
    return 10.0;
}
double SlopeAlongX(int x, int) {
    return 0.2 * x;
}

} // namespace

TEST(Probe, CentreOfALevelPictureSeenFromAbove) {
    const THeightField field = Plane(21, 31, Level);
    const TCamera above{200, 90, 0};
    // The middle pixel of the 400 x 300 pane looks at the centre grid point, and whole-number
    // division puts that at 21 / 2 = 10 and 31 / 2 = 15.
    const auto hit = ProbeGridPoint(field, above, 400, 300, 200, 150);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->X, 10);
    EXPECT_EQ(hit->Y, 15);
}

TEST(Probe, BackgroundAndUndrawnRecordsGiveNothing) {
    const THeightField field = Plane(21, 31, Level);
    EXPECT_FALSE(ProbeGridPoint(field, {200, 90, 0}, 400, 300, 2, 2)) << "corner is background";
    EXPECT_FALSE(ProbeGridPoint(field, {200, 90, 180}, 400, 300, 200, 10)) << "above the relief";
    EXPECT_FALSE(ProbeGridPoint(Plane(5, 31, Level), {200, 90, 0}, 400, 300, 200, 150))
        << "a picture narrower than 6 is never drawn";
    // The grids stay full here: dimensions of zero must be enough to give nothing.
    THeightField cleared = field;
    cleared.GridWidth = 0;
    cleared.GridHeight = 0;
    EXPECT_FALSE(ProbeGridPoint(cleared, {200, 90, 0}, 400, 300, 200, 150));
    THeightField torn = field;
    // GridWidth still says 21 while 3 columns are left, so the dimensions cannot be relied on for
    // indexing.
    torn.Heights.resize(3);
    EXPECT_FALSE(ProbeGridPoint(torn, {200, 90, 0}, 400, 300, 200, 150)) << "grids short";
    EXPECT_FALSE(ProbeGridPoint(field, {200, 90, 0}, 0, 300, 0, 150)) << "empty pane";
}

// The probe must agree with what GL draws: project grid points through the matrices that the
// frame cycle sets up, then probe the pixels they land on. It names the point under the cursor
// whatever the pan and the height scale.
TEST(Probe, FindsThePointsThatGlProjects) {
    TEglDisplay display;
    const int width = 320, height = 240;
    TEglPaneContext pane(display, width, height);
    pane.MakeCurrent();

    struct Case {
        const char *what;
        double (*heightAt)(int, int);
        TCamera camera;
    };
    const Case cases[] = {
        {"level, start view", Level, {200, 40, 20}},
        {"level, from straight above", Level, {120, 90, 0}},
        {"level, turned and near", Level, {60, 55, 135}},
        {"slope, from above left", SlopeAlongX, {150, 70, 300}},
        {"level, from below", Level, {150, 300, 10}},
        // The viewer's camera: looking at a point away from the middle, heights scaled.
        {"level, panned", Level, {120, 60, 30, 9.5, -6}},
        {"slope, heights ten times", SlopeAlongX, {150, 70, 300, 0, 0, 10}},
        {"slope, a tenth and panned", SlopeAlongX, {90, 35, 200, -12, 8, 0.1}},
        {"slope, from below, scaled and panned", SlopeAlongX, {150, 300, 10, 6, 4, 3}},
        {"slope, far plane of its own", SlopeAlongX, {400, 50, 45, 0, 0, 2, 40000}},
    };
    for (const Case &c : cases) {
        const THeightField field = Plane(40, 30, c.heightAt);
        const TFrameCenter center = FrameCenter(field);
        SetupPaneView(width, height, c.camera);
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        int probed = 0;
        for (int x = 3; x < field.GridWidth - 1; x += 4)
            for (int y = 3; y < field.GridHeight - 1; y += 3) {
                GLdouble wx, wy, wz;
                // Only the bias comes off here. The camera's height scale is already part of the
                // modelview matrix, and applying it again would move the pixel.
                const double h = static_cast<double>(field.Heights[x][y]) - center.HeightBias;
                gluProject(x - center.CenterX, h, y - center.CenterZ, model, projection, viewport,
                           &wx, &wy, &wz);
                // Points that fall outside the pane or the depth range have no pixel to probe.
                if (wx < 0 || wx >= width || wy < 0 || wy >= height || wz < 0 || wz > 1)
                    continue;
                ++probed;
                // GL counts window rows from the bottom and the probe from the top, so wy = 230 in
                // a pane 240 high is probed at 10.
                const auto hit = ProbeGridPoint(field, c.camera, width, height, wx, height - wy);
                ASSERT_TRUE(hit) << c.what << " at " << x << "," << y;
                EXPECT_EQ(hit->X, x) << c.what << " at " << x << "," << y;
                EXPECT_EQ(hit->Y, y) << c.what << " at " << x << "," << y;
            }
        // Without this, a camera that misses the relief would skip every point and still pass.
        EXPECT_GT(probed, 0) << c.what << ": the camera sees none of the points";
    }
}
