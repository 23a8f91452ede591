#include "Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>

namespace dizerivuz {

namespace {

double Aspect(int width, int height) {
    return static_cast<double>(width) / static_cast<double>(height);
}

double TanHalfFieldOfView() {
    return std::tan(FieldOfViewY / 2 * std::numbers::pi / 180.0);
}

// Rotations as glRotate makes them, about the X and the Y axis.
TVector RotateX(TVector v, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {v.X, c * v.Y - s * v.Z, s * v.Y + c * v.Z};
}

TVector RotateY(TVector v, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {c * v.X + s * v.Z, v.Y, -s * v.X + c * v.Z};
}

// Model space to eye space, as MultiplyCamera's calls apply to a point or a direction.
TVector ModelToEye(TVector v, const TCamera &camera, bool isPoint) {
    v = RotateX(RotateY(v, camera.AngleY), camera.AngleX);
    if (isPoint)
        v.Z -= camera.Distance;
    return v;
}

std::array<TVector, 8> Corners(const TModelBox &box) {
    std::array<TVector, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? box.High.X : box.Low.X, (i & 2) ? box.High.Y : box.Low.Y,
                      (i & 4) ? box.High.Z : box.Low.Z};
    return corners;
}

} // namespace

void MultiplyPerspective(int pixelWidth, int pixelHeight) {
    // A pane of zero height gives an infinite aspect; GLU then leaves the matrix as it is.
    gluPerspective(FieldOfViewY, Aspect(pixelWidth, pixelHeight), NearPlane, FarPlane);
}

void MultiplyCamera(const TCamera &camera) {
    glTranslatef(0, 0, static_cast<GLfloat>(-camera.Distance));
    glRotatef(static_cast<GLfloat>(camera.AngleX), 1, 0, 0);
    glRotatef(static_cast<GLfloat>(camera.AngleY), 0, 1, 0);
}

TMatrix PerspectiveMatrix(int pixelWidth, int pixelHeight) {
    const double f = 1.0 / TanHalfFieldOfView();
    TMatrix m{};
    m[0] = f / Aspect(pixelWidth, pixelHeight);
    m[5] = f;
    m[10] = (FarPlane + NearPlane) / (NearPlane - FarPlane);
    m[11] = -1;
    m[14] = 2 * FarPlane * NearPlane / (NearPlane - FarPlane);
    return m;
}

TMatrix CameraMatrix(const TCamera &camera) {
    TMatrix m{};
    const TVector columns[4] = {
        ModelToEye({1, 0, 0}, camera, false), ModelToEye({0, 1, 0}, camera, false),
        ModelToEye({0, 0, 1}, camera, false), ModelToEye({0, 0, 0}, camera, true)};
    for (int c = 0; c < 4; ++c) {
        m[c * 4 + 0] = columns[c].X;
        m[c * 4 + 1] = columns[c].Y;
        m[c * 4 + 2] = columns[c].Z;
    }
    m[15] = 1;
    return m;
}

TVector EyeRay(int width, int height, double px, double py) {
    const double tanHalf = TanHalfFieldOfView();
    const double aspect = Aspect(width, height);
    const double ndcX = 2.0 * px / width - 1.0;
    const double ndcY = 1.0 - 2.0 * py / height;
    return {ndcX * tanHalf * aspect, ndcY * tanHalf, -1.0};
}

TVector EyeToModel(TVector v, const TCamera &camera, bool isPoint) {
    // Undo the translation, then the two rotations in reverse.
    if (isPoint)
        v.Z += camera.Distance;
    return RotateY(RotateX(v, -camera.AngleX), -camera.AngleY);
}

int FitDistance(const TModelBox &box, const TCamera &angles, int pixelWidth, int pixelHeight,
                int margin) {
    const double f = 1.0 / TanHalfFieldOfView();
    // The part of the clip square left inside the margins, across and up.
    const double across = 1.0 - 2.0 * margin / pixelWidth;
    const double up = 1.0 - 2.0 * margin / pixelHeight;
    const double aspect = Aspect(pixelWidth, pixelHeight);
    TCamera turned = angles;
    turned.Distance = 0;
    // A corner at eye point e, the model moved d away, lies at x = f / aspect * e.X / (d - e.Z)
    // and y = f * e.Y / (d - e.Z) in the clip square: inside from each corner's bound on.
    double least = -INFINITY;
    for (const TVector &corner : Corners(box)) {
        const TVector e = ModelToEye(corner, turned, true);
        least = std::max({least, e.Z + NearPlane, e.Z + f * std::abs(e.X) / (aspect * across),
                          e.Z + f * std::abs(e.Y) / up});
    }
    least = std::ceil(least);
    if (!(least < INT_MAX))
        return INT_MAX;
    return static_cast<int>(std::max(least, 1.0));
}

double FarthestDepth(const TModelBox &box, const TCamera &camera) {
    double farthest = -INFINITY;
    for (const TVector &corner : Corners(box))
        farthest = std::max(farthest, -ModelToEye(corner, camera, true).Z);
    return farthest;
}

} // namespace dizerivuz
