#include "Probe.h"

#include "FrameCycle.h"
#include "ModelSpace.h"

#include <algorithm>
#include <cmath>

namespace dizerivuz {

namespace {

// Height of the drawn surface at model (gx, gz) in grid units, on the same two triangles per cell
// that the surface modes draw (split along the diagonal from (x, y) to (x + 1, y + 1)).
double SurfaceHeight(const THeightField &field, double gx, double gz) {
    const int x = std::clamp(static_cast<int>(std::floor(gx)), FirstDrawn, field.GridWidth - 2);
    const int y = std::clamp(static_cast<int>(std::floor(gz)), FirstDrawn, field.GridHeight - 2);
    const double fx = std::clamp(gx - x, 0.0, 1.0);
    const double fz = std::clamp(gz - y, 0.0, 1.0);
    const double h00 = static_cast<double>(field.Heights[x][y]);
    const double h10 = static_cast<double>(field.Heights[x + 1][y]);
    const double h01 = static_cast<double>(field.Heights[x][y + 1]);
    const double h11 = static_cast<double>(field.Heights[x + 1][y + 1]);
    if (fx >= fz)
        return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    return h00 + fz * (h01 - h00) + fx * (h11 - h01);
}

} // namespace

std::optional<TProbeHit> ProbeGridPoint(const THeightField &field, const TCamera &camera, int width,
                                        int height, double px, double py) {
    if (!DrawsRelief(field) || width <= 0 || height <= 0 || !GridsCover(field))
        return std::nullopt;

    const TFrameCenter center = FrameCenter(field);
    // The ray through the pixel, as the pane's perspective and camera see it, in model space with
    // grid coordinates: X = column, Y = height, Z = row.
    TVector origin = EyeToModel({0, 0, 0}, camera, true);
    const TVector dir = EyeToModel(EyeRay(width, height, px, py), camera, false);
    origin.X += center.CenterX;
    origin.Y += center.HeightBias;
    origin.Z += center.CenterZ;

    // Clip the ray to the drawn part of the grid (points 2 .. last) and its height range.
    double t0 = NearPlane, t1 = camera.Far; // roughly the near and far planes
    const double lo[3] = {FirstDrawn, 0.0, FirstDrawn};
    const double hi[3] = {field.GridWidth - 1.0, LargestHeight, field.GridHeight - 1.0};
    const double o[3] = {origin.X, origin.Y, origin.Z};
    const double d[3] = {dir.X, dir.Y, dir.Z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(d[axis]) < 1e-12) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return std::nullopt;
            continue;
        }
        double a = (lo[axis] - o[axis]) / d[axis];
        double b = (hi[axis] - o[axis]) / d[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t0 > t1)
        return std::nullopt;

    // Signed height of the ray over the surface; the surface is seen from above and below alike.
    auto above = [&](double t) {
        const double gx = origin.X + t * dir.X, gz = origin.Z + t * dir.Z;
        return origin.Y + t * dir.Y - SurfaceHeight(field, gx, gz);
    };
    // March a quarter cell along the ground at a time, then bisect the first crossing.
    const double ground = std::hypot(dir.X, dir.Z);
    const double step = ground > 0 ? std::min(0.25 / ground, t1 - t0) : t1 - t0;
    const bool startsAbove = above(t0) > 0;
    std::optional<double> hitT;
    for (double a = t0; a < t1 && step > 0; a += step) {
        const double b = std::min(a + step, t1);
        if ((above(b) > 0) == startsAbove)
            continue;
        double lo = a, hi = b;
        for (int i = 0; i < 40; ++i) {
            const double m = 0.5 * (lo + hi);
            ((above(m) > 0) == startsAbove ? lo : hi) = m;
        }
        hitT = hi;
        break;
    }
    if (!hitT)
        return std::nullopt;
    const double gx = origin.X + *hitT * dir.X;
    const double gz = origin.Z + *hitT * dir.Z;
    return TProbeHit{
        std::clamp(static_cast<int>(std::lround(gx)), FirstDrawn, field.GridWidth - 1),
        std::clamp(static_cast<int>(std::lround(gz)), FirstDrawn, field.GridHeight - 1)};
}

} // namespace dizerivuz
