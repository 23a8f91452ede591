// The camera's matrices are what its GL calls make, and the probe's way back undoes them.
#include "Camera.h"
#include "CameraCalls.h"
#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "RecordingGl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace dizerivuz {
namespace {

// The sliders' cameras, then the viewer's with a pan, a height scale and a far plane of their own.
const TCamera Cameras[] = {
    TCamera{},
    {DistanceRange.Minimum, AngleRange.Minimum, AngleRange.Maximum},
    {DistanceRange.Maximum, AngleRange.Maximum, AngleRange.Minimum},
    {150, 75, 30},
    {333, 181, 272},
    {200, 40, 20, 35.5, -12.25},
    {200, 40, 20, 0, 0, 10},
    {120, 300, 111, -60, 7, 0.1},
    {5000, 62, 200, 1400, -900, 3.5, 30000},
};

std::string Name(const TCamera &camera) {
    return std::to_string(camera.Distance) + "/" + std::to_string(camera.AngleX) + "/" +
           std::to_string(camera.AngleY) + " pan " + std::to_string(camera.PanX) + "," +
           std::to_string(camera.PanZ) + " scale " + std::to_string(camera.HeightScale);
}

void ExpectNear(const TMatrix &actual, const TMatrix &expected, const std::string &what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0, std::abs(expected[i])))
            << what << " element " << i;
}

// Column-major matrix times (x, y, z, w).
std::array<double, 4> Apply(const TMatrix &m, double x, double y, double z, double w) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    return out;
}

TEST(Camera, MatricesAreWhatItsGlCallsMake) {
    TEglDisplay display;
    TEglPaneContext pane(display, 64, 48);
    pane.MakeCurrent();
    const std::pair<int, int> sizes[] = {{320, 200}, {64, 480}};
    for (const TCamera &camera : Cameras)
        for (const auto &[width, height] : sizes) {
            SetupPaneView(width, height, camera);
            TMatrix projection{}, modelview{};
            glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
            glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
            const std::string what =
                Name(camera) + " at " + std::to_string(width) + "x" + std::to_string(height);
            ExpectNear(projection, PerspectiveMatrix(width, height, camera.Far),
                       what + ", projection");
            ExpectNear(modelview, CameraMatrix(camera), what + ", camera");
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The camera's calls: the sliders' three for a plain camera, whatever the far plane, and the
// scale and the pan only when they move anything.
TEST(Camera, APlainCameraMakesTheSlidersCallsAlone) {
    const TCall turns[] = {{'T', 0, 0, 0, -200}, {'R', 0, 40, 1, 0, 0}, {'R', 0, 20, 0, 1, 0}};
    const struct {
        TCamera Camera;
        std::vector<TCall> Added;
    } cases[] = {
        {TCamera{}, {}},
        {{200, 40, 20, 0, 0, 1, 25000}, {}},
        {{200, 40, 20, 0, 0, 2.5}, {{'S', 0, 1, 2.5f, 1}}},
        {{200, 40, 20, 3, 0}, {{'T', 0, -3, 0, 0}}},
        {{200, 40, 20, 0, -4.5}, {{'T', 0, 0, 0, 4.5f}}},
        {{200, 40, 20, 3, -4.5, 0.1}, {{'S', 0, 1, 0.1f, 1}, {'T', 0, -3, 0, 4.5f}}},
    };
    for (const auto &c : cases) {
        TRecorder gl;
        MultiplyCameraWith(gl, c.Camera);
        std::vector<TCall> expected(std::begin(turns), std::end(turns));
        expected.insert(expected.end(), c.Added.begin(), c.Added.end());
        EXPECT_EQ(gl.Calls, expected) << Name(c.Camera);
    }
}

// Scaled heights draw with their normals renormalised, and leave the switch off again, also when
// the drawing throws; unscaled ones touch nothing.
TEST(Camera, AScaledDrawingRenormalisesItsNormalsAndSwitchesBack) {
    const auto drawing = [](TRecorder &gl) { return [&gl] { gl.Begin(GL_TRIANGLES); }; };
    TRecorder plain;
    WithHeightScale(plain, TCamera{}, drawing(plain));
    EXPECT_EQ(plain.Calls, (std::vector<TCall>{{'B', GL_TRIANGLES}}));

    const TCamera scaled{200, 40, 20, 0, 0, 4};
    const std::vector<TCall> around{{'+', GL_NORMALIZE}, {'B', GL_TRIANGLES}, {'-', GL_NORMALIZE}};
    TRecorder gl;
    WithHeightScale(gl, scaled, drawing(gl));
    EXPECT_EQ(gl.Calls, around);

    TRecorder failing;
    EXPECT_THROW(WithHeightScale(failing, scaled,
                                 [&] {
                                     failing.Begin(GL_TRIANGLES);
                                     throw std::runtime_error("torn record");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(failing.Calls, around);
}

TEST(Camera, EyeToModelUndoesTheCamera) {
    const TVector points[] = {{0, 0, 0}, {3, -7, 11}, {-40, 12.5, 0.25}};
    for (const TCamera &camera : Cameras) {
        const TMatrix m = CameraMatrix(camera);
        for (const TVector &p : points)
            for (const bool isPoint : {true, false}) {
                const auto eye = Apply(m, p.X, p.Y, p.Z, isPoint ? 1 : 0);
                const TVector back = EyeToModel({eye[0], eye[1], eye[2]}, camera, isPoint);
                EXPECT_NEAR(back.X, p.X, 1e-9) << Name(camera);
                EXPECT_NEAR(back.Y, p.Y, 1e-9) << Name(camera);
                EXPECT_NEAR(back.Z, p.Z, 1e-9) << Name(camera);
            }
    }
}

TEST(Camera, EyeRayProjectsBackOntoItsPixel) {
    const int width = 320, height = 200;
    const TMatrix projection = PerspectiveMatrix(width, height);
    const std::pair<double, double> pixels[] = {{0, 0}, {160, 100}, {319.5, 12.25}, {7, 199}};
    for (const auto &[px, py] : pixels) {
        const TVector ray = EyeRay(width, height, px, py);
        // Any point along the ray in front of the eye.
        for (const double t : {2.0, 150.0}) {
            const auto clip = Apply(projection, t * ray.X, t * ray.Y, t * ray.Z, 1);
            EXPECT_NEAR((clip[0] / clip[3] + 1) / 2 * width, px, 1e-9);
            EXPECT_NEAR((1 - clip[1] / clip[3]) / 2 * height, py, 1e-9);
        }
    }
}

// Where the camera's own matrices put a model point in the clip square: x and y over w, and
// whether it lies in front of the near plane.
struct TProjected {
    double X, Y;
    bool BeyondNear;
};
TProjected Project(const TVector &p, const TCamera &camera, int width, int height) {
    const std::array<double, 4> eye = Apply(CameraMatrix(camera), p.X, p.Y, p.Z, 1);
    const std::array<double, 4> clip =
        Apply(PerspectiveMatrix(width, height), eye[0], eye[1], eye[2], eye[3]);
    return {clip[0] / clip[3], clip[1] / clip[3], -eye[2] >= NearPlane - 1e-9};
}

// At the fitted distance every corner of the box lies inside the pane less its margin; one unit
// nearer, one does not. Boxes of wide, tall, flat and tiny reliefs, at angles that look along an
// axis, from below and askew, in panes wide, tall and square.
TEST(Camera, FitDistanceIsTheLeastThatShowsEveryCorner) {
    const TModelBox boxes[] = {
        {{-1498, -12, -998}, {1497, 13.5, 997}}, // 3000 x 2000
        {{-2, -12, -2}, {3, 13.5, 3}},           // 6 x 6
        {{-40, 0, -3}, {40, 0, 3}},              // a flat strip
        {{-5, -12, -400}, {4, 13.5, 399}},       // narrow and long
        {{10, -3, 20}, {30, 2, 90}},             // away from the origin
    };
    const TCamera angles[] = {{0, 40, 20},  {0, 0, 0},     {0, 90, 0},
                              {0, 270, 45}, {0, 181, 272}, {0, 359, 359}};
    const struct {
        int Width, Height, Margin;
    } panes[] = {{640, 480, 0}, {640, 480, 2}, {1500, 1000, 2}, {13, 200, 2}, {2000, 24, 3}};
    for (const TModelBox &box : boxes)
        for (const TCamera &turned : angles)
            for (const auto &pane : panes) {
                const int distance = FitDistance(box, turned, pane.Width, pane.Height, pane.Margin);
                const double across = 1 - 2.0 * pane.Margin / pane.Width;
                const double up = 1 - 2.0 * pane.Margin / pane.Height;
                const auto inside = [&](int d) {
                    TCamera camera = turned;
                    camera.Distance = d;
                    for (int i = 0; i < 8; ++i) {
                        const TVector corner{(i & 1) ? box.High.X : box.Low.X,
                                             (i & 2) ? box.High.Y : box.Low.Y,
                                             (i & 4) ? box.High.Z : box.Low.Z};
                        const TProjected p = Project(corner, camera, pane.Width, pane.Height);
                        if (!p.BeyondNear || std::abs(p.X) > across + 1e-9 ||
                            std::abs(p.Y) > up + 1e-9)
                            return false;
                    }
                    return true;
                };
                const std::string what = Name(turned) + " " + std::to_string(pane.Width) + "x" +
                                         std::to_string(pane.Height) + " box from " +
                                         std::to_string(box.Low.X);
                EXPECT_TRUE(inside(distance)) << what << " at " << distance;
                EXPECT_FALSE(inside(distance - 1)) << what << " at " << distance - 1;
            }
}

// The farthest corner's depth is what the camera's matrix makes of it.
TEST(Camera, FarthestDepthIsTheFarthestCornersDistanceFromTheEye) {
    const TModelBox box{{-1000, -12, -500}, {999, 13.5, 499}};
    for (const TCamera &camera : Cameras) {
        double farthest = 0;
        for (int i = 0; i < 8; ++i) {
            const std::array<double, 4> eye =
                Apply(CameraMatrix(camera), (i & 1) ? box.High.X : box.Low.X,
                      (i & 2) ? box.High.Y : box.Low.Y, (i & 4) ? box.High.Z : box.Low.Z, 1);
            farthest = std::max(farthest, -eye[2]);
        }
        EXPECT_NEAR(FarthestDepth(box, camera), farthest, 1e-6) << Name(camera);
    }
}

} // namespace
} // namespace dizerivuz
