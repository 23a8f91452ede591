// How far the viewer's distance slider and far plane reach, and the fit of "Весь рисунок", for
// pictures from the smallest drawn to photographs, at angles across the sliders' ranges.
#include "ViewRange.h"
#include "Camera.h"
#include "FrameCycle.h"
#include "ModelSpace.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace dizerivuz {
namespace {

// The box DrawnBox gives for a picture of this size whose heights span the whole range, without
// making its grids.
TModelBox PictureBox(int width, int height) {
    const int centerX = width / 2, centerZ = height / 2;
    return {{double(FirstDrawn - centerX), -12, double(FirstDrawn - centerZ)},
            {double(width - 1 - centerX), LargestHeight - 12, double(height - 1 - centerZ)}};
}

// Panes as the window tiles them: a large window, a small one, and one with a tall narrow pane.
const std::array<TPaneSize, 4> Windows[] = {
    {{{539, 391}, {538, 391}, {539, 391}, {538, 390}}},
    {{{246, 219}, {244, 219}, {246, 219}, {244, 217}}},
    {{{60, 400}, {900, 400}, {480, 390}, {480, 390}}},
};

const struct {
    int Width, Height;
} Pictures[] = {{6, 6},     {7, 11},    {160, 160},   {200, 150},
                {640, 480}, {1024, 64}, {3000, 2000}, {6000, 4000}};

const double Scales[] = {0.1, 1, 10};

std::string Name(int width, int height, double scale, int window) {
    return std::to_string(width) + "x" + std::to_string(height) + " at x" + std::to_string(scale) +
           " in window " + std::to_string(window);
}

// Runs `check` for every picture at every height scale in every window, with the picture's box,
// a camera at that scale and the range the viewer gives it.
template <class Check> void ForEveryCase(Check check) {
    for (const auto &picture : Pictures)
        for (const double scale : Scales)
            for (std::size_t w = 0; w < std::size(Windows); ++w) {
                const TModelBox box = PictureBox(picture.Width, picture.Height);
                TCamera camera;
                camera.HeightScale = scale;
                check(Name(picture.Width, picture.Height, scale, int(w)), box, camera, Windows[w],
                      ViewRangeFor(box, camera, Windows[w]));
            }
}

// Whether every corner of the box lies in front of the near plane and inside every pane less its
// margin, through the camera's own matrices.
bool ShowsWhole(const TModelBox &box, const TCamera &camera,
                const std::array<TPaneSize, 4> &panes) {
    for (const TPaneSize &pane : panes) {
        const TMatrix eye = CameraMatrix(camera);
        const TMatrix lens = PerspectiveMatrix(pane.Width, pane.Height, camera.Far);
        const double across = 1 - 2.0 * FitMargin / pane.Width;
        const double up = 1 - 2.0 * FitMargin / pane.Height;
        for (int i = 0; i < 8; ++i) {
            const double p[4] = {(i & 1) ? box.High.X : box.Low.X, (i & 2) ? box.High.Y : box.Low.Y,
                                 (i & 4) ? box.High.Z : box.Low.Z, 1};
            double e[4] = {}, c[4] = {};
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    e[r] += eye[k * 4 + r] * p[k];
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    c[r] += lens[k * 4 + r] * e[k];
            if (-e[2] < NearPlane - 1e-9 || std::abs(c[0] / c[3]) > across + 1e-9 ||
                std::abs(c[1] / c[3]) > up + 1e-9)
                return false;
        }
    }
    return true;
}

// At every angle the fit shows the whole relief in every pane, one unit nearer it does not, and
// it lies within the slider's range; the widest fit over the angles is no more than a few per
// cent under the slider's end, which no turn of the camera needs to pass.
TEST(ViewRange, TheFitShowsEveryPictureWholeWithinTheSlidersRange) {
    ForEveryCase([](const std::string &what, const TModelBox &box, TCamera camera,
                    const std::array<TPaneSize, 4> &panes, const TViewRange &range) {
        camera.Far = range.Far;
        int widest = 0;
        for (int angleX = 0; angleX < FullTurn; angleX += 5)
            for (int angleY = 0; angleY < FullTurn; angleY += 5) {
                camera.AngleX = angleX;
                camera.AngleY = angleY;
                camera.Distance = FitDistance(box, camera, panes, FitMargin);
                widest = std::max(widest, camera.Distance);
                ASSERT_LE(camera.Distance, range.DistanceMaximum) << what;
                if (angleX % 15 != 0 || angleY % 15 != 0)
                    continue;
                ASSERT_TRUE(ShowsWhole(box, camera, panes))
                    << what << " at " << angleX << ", " << angleY;
                --camera.Distance;
                ASSERT_FALSE(ShowsWhole(box, camera, panes))
                    << what << " at " << angleX << ", " << angleY;
            }
        if (range.DistanceMaximum > DistanceRange.Maximum) {
            EXPECT_GE(widest, 0.98 * range.DistanceMaximum) << what;
        }
    });
}

// Pictures whose every view fits within 600 keep the design's range and far plane exactly;
// larger ones get more, and the far plane lies beyond every corner at the slider's end with the
// look-at point anywhere over the relief.
TEST(ViewRange, TheRangeGrowsOnlyAsFarAsThePictureNeeds) {
    ForEveryCase([](const std::string &what, const TModelBox &box, TCamera camera,
                    const std::array<TPaneSize, 4> &panes, const TViewRange &range) {
        const int needed = FitDistanceAtAnyAngle(box, camera, panes, FitMargin);
        if (needed <= DistanceRange.Maximum) {
            EXPECT_EQ(range, TViewRange{}) << what;
            return;
        }
        EXPECT_EQ(range.DistanceMaximum, std::min(needed, SnapshotDistanceRange.Maximum)) << what;
        camera.Distance = range.DistanceMaximum;
        for (const double panX : {box.Low.X, 0.0, box.High.X})
            for (const double panZ : {box.Low.Z, box.High.Z})
                for (int angleX = 0; angleX < FullTurn; angleX += 30)
                    for (int angleY = 0; angleY < FullTurn; angleY += 30) {
                        camera.PanX = panX;
                        camera.PanZ = panZ;
                        camera.AngleX = angleX;
                        camera.AngleY = angleY;
                        ASSERT_LE(FarthestDepth(box, camera), range.Far) << what;
                    }
    });
    // The smallest pictures at the start: the design's slider and far plane.
    EXPECT_EQ(ViewRangeFor(PictureBox(6, 6), TCamera{}, Windows[0]), TViewRange{});
    EXPECT_EQ(ViewRangeFor(PictureBox(160, 160), TCamera{}, Windows[0]), TViewRange{});
    EXPECT_GT(ViewRangeFor(PictureBox(3000, 2000), TCamera{}, Windows[0]).DistanceMaximum,
              DistanceRange.Maximum);
}

// The drawn box of a real record is the one these tests reckon with.
TEST(ViewRange, ThePictureBoxIsTheDrawnBoxOfARecord) {
    for (const auto &[width, height] : {std::pair{6, 6}, {7, 11}, {40, 30}}) {
        THeightField field = SizedRecord(width, height);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                field.Heights[x][y] = (x + y) % 2 ? LargestHeight : 0;
        const TModelBox drawn = DrawnBox(field), reckoned = PictureBox(width, height);
        EXPECT_EQ(drawn.Low.X, reckoned.Low.X);
        EXPECT_EQ(drawn.High.X, reckoned.High.X);
        EXPECT_EQ(drawn.Low.Z, reckoned.Low.Z);
        EXPECT_EQ(drawn.High.Z, reckoned.High.Z);
        EXPECT_FLOAT_EQ(drawn.Low.Y, reckoned.Low.Y);
        EXPECT_FLOAT_EQ(drawn.High.Y, reckoned.High.Y);
    }
}

// The look-at point stays over the relief.
TEST(ViewRange, ThePanStaysOverTheRelief) {
    const TModelBox box = PictureBox(40, 30);
    const struct {
        double X, Z, KeptX, KeptZ;
    } cases[] = {{0, 0, 0, 0}, {5.5, -3, 5.5, -3}, {100, 0, 19, 0}, {-100, -100, -18, -13}};
    for (const auto &c : cases) {
        TCamera camera;
        camera.PanX = c.X;
        camera.PanZ = c.Z;
        const TCamera kept = PannedOver(box, camera);
        EXPECT_EQ(kept.PanX, c.KeptX);
        EXPECT_EQ(kept.PanZ, c.KeptZ);
    }
}

} // namespace
} // namespace dizerivuz
