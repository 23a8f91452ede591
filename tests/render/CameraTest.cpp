// The camera's matrices are what its GL calls make, and the probe's way back undoes them.
#include "Camera.h"
#include "EglPaneContext.h"
#include "FrameCycle.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace dizerivuz {
namespace {

const TCamera Cameras[] = {
    TCamera{},
    {DistanceRange.Minimum, AngleRange.Minimum, AngleRange.Maximum},
    {DistanceRange.Maximum, AngleRange.Maximum, AngleRange.Minimum},
    {150, 75, 30},
    {333, 181, 272},
};

std::string Name(const TCamera &camera) {
    return std::to_string(camera.Distance) + "/" + std::to_string(camera.AngleX) + "/" +
           std::to_string(camera.AngleY);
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
            ExpectNear(projection, PerspectiveMatrix(width, height), what + ", projection");
            ExpectNear(modelview, CameraMatrix(camera), what + ", camera");
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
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

} // namespace
} // namespace dizerivuz
