#include "Camera.h"

#include "CameraCalls.h"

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

// Model space to the space the camera turns in: heights scaled, the look-at point at the origin.
TVector ModelToLookAt(TVector v, const TCamera &camera, bool isPoint) {
    v.Y *= camera.HeightScale;
    if (isPoint) {
        v.X -= camera.PanX;
        v.Z -= camera.PanZ;
    }
    return v;
}

// Model space to eye space, as MultiplyCamera's calls apply to a point or a direction.
TVector ModelToEye(TVector v, const TCamera &camera, bool isPoint) {
    v = RotateX(RotateY(ModelToLookAt(v, camera, isPoint), camera.AngleY), camera.AngleX);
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

void MultiplyPerspective(int pixelWidth, int pixelHeight, double far) {
    // A pane of zero height gives an infinite aspect; GLU then leaves the matrix as it is.
    gluPerspective(FieldOfViewY, Aspect(pixelWidth, pixelHeight), NearPlane, far);
}

void MultiplyCamera(const TCamera &camera) {
    TGlBackend gl;
    MultiplyCameraWith(gl, camera);
}

TMatrix PerspectiveMatrix(int pixelWidth, int pixelHeight, double far) {
    const double f = 1.0 / TanHalfFieldOfView();
    TMatrix m{};
    m[0] = f / Aspect(pixelWidth, pixelHeight);
    m[5] = f;
    m[10] = (far + NearPlane) / (NearPlane - far);
    m[11] = -1;
    m[14] = 2 * far * NearPlane / (NearPlane - far);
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
    // Undo the translation, the two rotations in reverse, then the pan and the height scale.
    if (isPoint)
        v.Z += camera.Distance;
    v = RotateY(RotateX(v, -camera.AngleX), -camera.AngleY);
    if (isPoint) {
        v.X += camera.PanX;
        v.Z += camera.PanZ;
    }
    v.Y /= camera.HeightScale;
    return v;
}

namespace {

// A corner at eye point e, the model moved d away, lies inside the pane less its margins when
// d - e.Z >= F * |e.X| / Across and >= F * |e.Y| / Up.
struct TPaneBounds {
    double F, Across, Up;
};
TPaneBounds PaneBounds(int pixelWidth, int pixelHeight, int margin) {
    // The part of the clip square left inside the margins, across (in units of the aspect) and up.
    const double across = 1.0 - 2.0 * margin / pixelWidth;
    const double up = 1.0 - 2.0 * margin / pixelHeight;
    return {1.0 / TanHalfFieldOfView(), Aspect(pixelWidth, pixelHeight) * across, up};
}

int WholeDistance(double least) {
    least = std::ceil(least);
    if (!(least < INT_MAX))
        return INT_MAX;
    return static_cast<int>(std::max(least, 1.0));
}

// A pane too small for its margins shows nothing whole, and is left out of the fits.
bool RoomInside(const TPaneSize &pane, int margin) {
    return pane.Width > 4 * margin && pane.Height > 4 * margin && pane.Width > 0 && pane.Height > 0;
}

} // namespace

int FitDistance(const TModelBox &box, const TCamera &angles, int pixelWidth, int pixelHeight,
                int margin) {
    const TPaneBounds bounds = PaneBounds(pixelWidth, pixelHeight, margin);
    TCamera turned = angles;
    turned.Distance = 0;
    // A corner at eye point e, the model moved d away, lies at x = f / aspect * e.X / (d - e.Z)
    // and y = f * e.Y / (d - e.Z) in the clip square: inside from each corner's bound on.
    double least = -INFINITY;
    for (const TVector &corner : Corners(box)) {
        const TVector e = ModelToEye(corner, turned, true);
        least = std::max({least, e.Z + NearPlane, e.Z + bounds.F * std::abs(e.X) / bounds.Across,
                          e.Z + bounds.F * std::abs(e.Y) / bounds.Up});
    }
    return WholeDistance(least);
}

int FitDistance(const TModelBox &box, const TCamera &angles, std::span<const TPaneSize> panes,
                int margin) {
    int distance = 1;
    for (const TPaneSize &pane : panes)
        if (RoomInside(pane, margin))
            distance =
                std::max(distance, FitDistance(box, angles, pane.Width, pane.Height, margin));
    return distance;
}

int FitDistanceAtAnyAngle(const TModelBox &box, const TCamera &camera,
                          std::span<const TPaneSize> panes, int margin) {
    // The turns keep a corner's height over the look-at point, h its distance across the ground
    // from it and r its whole distance: the turn about Y takes e.X anywhere in [-h, h], leaving w
    // with e.X^2 + w^2 = h^2, and the tilt then turns (height, w) freely into (e.Y, e.Z).
    // - e.Z + K |e.Y| reaches r * sqrt(1 + K^2), with w = h.
    // - e.Z + K |e.X| is K u + sqrt(r^2 - u^2) for u = |e.X| up to h: r * sqrt(1 + K^2) when
    //   its best u, r K / sqrt(1 + K^2), is within reach, else K h + |height|.
    double least = -INFINITY;
    for (const TPaneSize &pane : panes) {
        if (!RoomInside(pane, margin))
            continue;
        const TPaneBounds bounds = PaneBounds(pane.Width, pane.Height, margin);
        const double across = bounds.F / bounds.Across, up = bounds.F / bounds.Up;
        for (const TVector &corner : Corners(box)) {
            const TVector p = ModelToLookAt(corner, camera, true);
            const double ground = std::hypot(p.X, p.Z);
            const double radius = std::hypot(ground, p.Y);
            const double acrossBest = radius * across / std::sqrt(1 + across * across);
            const double acrossReach = acrossBest <= ground
                                           ? radius * std::sqrt(1 + across * across)
                                           : across * ground + std::abs(p.Y);
            least =
                std::max({least, radius + NearPlane, radius * std::sqrt(1 + up * up), acrossReach});
        }
    }
    return WholeDistance(least);
}

double FarthestDepth(const TModelBox &box, const TCamera &camera) {
    double farthest = -INFINITY;
    for (const TVector &corner : Corners(box))
        farthest = std::max(farthest, -ModelToEye(corner, camera, true).Z);
    return farthest;
}

} // namespace dizerivuz
