#include "MouseCamera.h"
#include "Controls.h"
#include "Probe.h"
#include "ProbeTip.h"
#include "Records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace dizerivuz {
namespace {

TEST(MouseCamera, AnglesWrapAroundBothWays) {
    struct TCase {
        int In, Out;
    };
    for (const TCase c : {TCase{0, 0},
                          {359, 359},
                          {360, 0},
                          {361, 1},
                          {-1, 359},
                          {-360, 0},
                          {-361, 359},
                          {725, 5},
                          {-725, 355}}) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(WrapAngle(c.In), c.Out);
    }
}

TEST(MouseCamera, DragTurnsAboutADegreePerPixelAndWraps) {
    struct TCase {
        int StartY, StartX;
        double Dx, Dy;
        int AngleY, AngleX;
    };
    const TCase cases[] = {
        {20, 40, 0, 0, 20, 40},          // a click without movement leaves the view
        {20, 40, 30, 0, 50, 40},         // horizontal turns about Y only
        {20, 40, 0, 25, 20, 65},         // vertical tilts about X only
        {20, 40, -15, -10, 5, 30},       // back the other way
        {350, 5, 15, -10, 5, 355},       // across 359/0 in both directions
        {0, 359, -1, 1, 359, 0},         // one pixel across the seam
        {20, 40, 360, -720, 20, 40},     // whole turns come back to the start
        {20, 40, 1000, 1000, 300, 320},  // long drags keep wrapping
        {20, 40, 2.4, 2.6, 22, 43},      // fractional pixels of scaled screens round
        {20, 40, 1e12, -1e12, 300, 120}, // no overflow however far
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dx << ", " << c.Dy);
        const TDragAngles angles = DragAngles(c.StartY, c.StartX, c.Dx, c.Dy);
        EXPECT_EQ(angles.AngleY, WrapAngle(c.AngleY));
        EXPECT_EQ(angles.AngleX, WrapAngle(c.AngleX));
        EXPECT_GE(angles.AngleY, 0);
        EXPECT_LE(angles.AngleY, 359);
        EXPECT_GE(angles.AngleX, 0);
        EXPECT_LE(angles.AngleX, 359);
    }
}

// Runs a sequence of wheel deltas through one accumulator from `start`, slider 20..600.
std::vector<int> Wheel(int start, std::initializer_list<int> deltas) {
    TWheelDistance wheel;
    std::vector<int> distances;
    int distance = start;
    for (int delta : deltas) {
        distance = wheel.Turn(distance, delta, 20, 600);
        distances.push_back(distance);
    }
    return distances;
}

TEST(MouseCamera, WheelStepsTenUnitsPerNotchWithinTheDistanceLimits) {
    struct TCase {
        const char *What;
        int Start;
        std::initializer_list<int> Deltas;
        std::vector<int> Distances;
    };
    const TCase cases[] = {
        {"a notch away brings the relief closer", 200, {120}, {190}},
        {"a notch towards moves it back", 200, {-120}, {210}},
        {"several notches at once", 200, {360, -600}, {170, 220}},
        {"high-resolution wheel sums partial notches", 200, {40, 40, 40}, {197, 194, 190}},
        {"pieces smaller than a unit are kept", 200, {5, 5, 5}, {200, 200, 199}},
        {"a reversal drops the other way's remainder", 200, {11, -11, -1}, {200, 200, 201}},
        {"stops at the near limit", 30, {120, 120, 120}, {20, 20, 20}},
        {"stops at the far limit", 595, {-120, -120}, {600, 600}},
        {"nothing saved up beyond a limit", 20, {120, 120, -120}, {20, 20, 30}},
        {"a horizontal-only event changes nothing", 200, {0}, {200}},
        {"an absurd delta only reaches the limit", 200, {INT_MAX, INT_MIN}, {20, 600}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Wheel(c.Start, c.Deltas), c.Distances);
    }
}

// Past 600 the wheel and the keys move as many steps across the longer range as across the
// slider's own.
TEST(MouseCamera, LongerDistanceRangesTakeLongerSteps) {
    const struct {
        int Maximum;
        TDistanceSteps Steps;
    } cases[] = {
        {600, {1, 10, 10}}, {601, {2, 20, 20}}, {1200, {2, 20, 20}}, {6000, {10, 100, 100}}};
    for (const auto &c : cases) {
        const TDistanceSteps steps = DistanceSteps(c.Maximum);
        EXPECT_EQ(steps.Single, c.Steps.Single) << c.Maximum;
        EXPECT_EQ(steps.Page, c.Steps.Page) << c.Maximum;
        EXPECT_EQ(steps.Tick, c.Steps.Tick) << c.Maximum;
    }
    TWheelDistance wheel;
    EXPECT_EQ(wheel.Turn(3000, 120, 20, 6000, 10), 2900);
    EXPECT_EQ(wheel.Turn(3000, -360, 20, 6000, 10), 3300);
    EXPECT_EQ(wheel.Turn(100, 120, 20, 6000, 10), 20);
}

TEST(MouseCamera, HeightScaleRunsFromATenthToTenTimesWithOneAtTheStart) {
    EXPECT_EQ(HeightScaleAt(HeightScaleStart), 1.0);
    EXPECT_EQ(HeightScaleAt(HeightScaleRange.Maximum), 10.0);
    EXPECT_NEAR(HeightScaleAt(HeightScaleRange.Minimum), 0.1, 1e-15);
    EXPECT_NEAR(HeightScaleAt(HeightScaleDecade / 2), std::sqrt(10.0), 1e-12);
    for (int p = HeightScaleRange.Minimum; p < HeightScaleRange.Maximum; ++p)
        EXPECT_LT(HeightScaleAt(p), HeightScaleAt(p + 1)) << p;
}

// A level picture at the height of the look-at point: the ground the pan drags.
THeightField GroundLevelPicture() {
    THeightField field = SizedRecord(81, 61);
    for (int x = 0; x < field.GridWidth; ++x)
        for (int y = 0; y < field.GridHeight; ++y)
            field.Heights[x][y] = 12;
    return field;
}

// A pan drag keeps the grid point grabbed under the cursor, whatever the camera: the probe
// finds at the release, under the moved camera, the point it found at the press.
TEST(MouseCamera, PanDragKeepsTheGrabbedPointUnderTheCursor) {
    const THeightField field = GroundLevelPicture();
    const int width = 400, height = 300;
    const struct {
        const char *What;
        TCamera Start;
        TPixel From, To;
    } cases[] = {
        {"from above", {150, 90, 0}, {200, 150}, {260, 110}},
        {"the start view", {200, 40, 20}, {180, 160}, {120, 200}},
        {"turned, already panned", {120, 55, 135, 6, -4}, {210, 140}, {150, 170}},
        {"heights scaled", {150, 70, 300, 0, 0, 10}, {200, 150}, {240, 190}},
        {"from below", {150, 300, 10}, {200, 150}, {230, 120}},
        {"steep and near", {60, 20, 45}, {200, 200}, {220, 230}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const auto grabbed = ProbeGridPoint(field, c.Start, width, height, c.From.X, c.From.Y);
        ASSERT_TRUE(grabbed);
        const std::optional<TPanPoint> pan = DraggedPan(c.Start, width, height, c.From, c.To);
        ASSERT_TRUE(pan);
        TCamera moved = c.Start;
        moved.PanX = pan->X;
        moved.PanZ = pan->Z;
        const auto under = ProbeGridPoint(field, moved, width, height, c.To.X, c.To.Y);
        ASSERT_TRUE(under);
        EXPECT_EQ(under->X, grabbed->X);
        EXPECT_EQ(under->Y, grabbed->Y);
        // No drag, no pan.
        const std::optional<TPanPoint> still = DraggedPan(c.Start, width, height, c.From, c.From);
        ASSERT_TRUE(still);
        EXPECT_NEAR(still->X, c.Start.PanX, 1e-9);
        EXPECT_NEAR(still->Z, c.Start.PanZ, 1e-9);
    }
}

// Seen edge-on, the ground would carry the look-at point off at the slightest move: the drag
// moves it across the plane facing the eye, by what the cursor moved at the look-at point's
// depth, and an up-and-down move, which runs off the ground, moves nothing.
TEST(MouseCamera, PanDragAcrossAGroundSeenEdgeOnFollowsTheFacingPlane) {
    const int width = 400, height = 300;
    const TCamera side{200, 0, 0};
    const double unitsPerPixel =
        2 * side.Distance * std::tan(FieldOfViewY / 2 * std::numbers::pi / 180) / height;
    const std::optional<TPanPoint> across = DraggedPan(side, width, height, {200, 150}, {250, 150});
    ASSERT_TRUE(across);
    EXPECT_NEAR(across->X, -50 * unitsPerPixel, 1e-9);
    EXPECT_NEAR(across->Z, 0, 1e-9);
    const std::optional<TPanPoint> up = DraggedPan(side, width, height, {200, 150}, {200, 80});
    ASSERT_TRUE(up);
    EXPECT_NEAR(up->X, 0, 1e-9);
    EXPECT_NEAR(up->Z, 0, 1e-9);
}

// A cursor above the horizon meets the ground behind the eye: the drag waits where it was.
TEST(MouseCamera, PanDragOverTheHorizonMovesNothing) {
    const TCamera low{200, 12, 0};
    EXPECT_FALSE(DraggedPan(low, 400, 300, {200, 200}, {200, 5}));
    EXPECT_FALSE(DraggedPan(low, 0, 300, {200, 200}, {200, 210}));
}

TEST(ProbeTip, NamesThePointItsHeightAndColourBytes) {
    struct TCase {
        int X, Y;
        Extended Height;
        TVertexColor Color;
        const char *Text;
    };
    const TCase cases[] = {
        {12,
         40,
         13.4L,
         {120 / 255.0f, 80 / 255.0f, 200 / 255.0f},
         "Точка (12, 40)\nВысота: 13,40\nЦвет: 120, 80, 200"},
        {0, 0, 0.0L, {0, 0, 0}, "Точка (0, 0)\nВысота: 0,00\nЦвет: 0, 0, 0"},
        {1023, 7, 25.5L, {1, 1, 1}, "Точка (1023, 7)\nВысота: 25,50\nЦвет: 255, 255, 255"},
        // Bytes round to nearest; heights show two decimals.
        {3,
         4,
         8.0L / 3.0L,
         {0.5f, 0.499f, 0.002f},
         "Точка (3, 4)\nВысота: 2,67\nЦвет: 128, 127, 1"},
        // Damaged values stay inside a byte instead of printing nonsense.
        {5,
         6,
         1.25L,
         {-0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()},
         "Точка (5, 6)\nВысота: 1,25\nЦвет: 0, 255, 0"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ProbeText(c.X, c.Y, c.Height, c.Color), QString::fromUtf8(c.Text));
    }
}

} // namespace
} // namespace dizerivuz
