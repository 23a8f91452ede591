#pragma once

#include <array>
#include <span>

namespace dizerivuz {

// The one camera of the four panes. The GL calls that set it up, the matrices they make and
// their inverse for the probe all live in Camera.cpp, from the constants below.

// Limits of a camera value: its slider's and the snapshot's option's.
struct TCameraRange {
    int Minimum;
    int Maximum;
};
inline constexpr int FullTurn = 360;                       // degrees
inline constexpr TCameraRange DistanceRange{20, 600};      // TrackBar2
inline constexpr TCameraRange AngleRange{0, FullTurn - 1}; // TrackBar3, TrackBar4
// The snapshot's --distance reaches past the slider, for reliefs the slider cannot show whole.
inline constexpr TCameraRange SnapshotDistanceRange{DistanceRange.Minimum, 100000};

// The lens: vertical field of view in degrees, near and far planes.
inline constexpr double FieldOfViewY = 30;
inline constexpr double NearPlane = 1;
inline constexpr double FarPlane = 10000;

// Camera read from the sliders at every tick, in slider units (distance, degrees), and what the
// viewer adds to them. A default camera is the sliders' start, with nothing added.
struct TCamera {
    int Distance = 200; // TrackBar2
    int AngleX = 40;    // TrackBar4
    int AngleY = 20;    // TrackBar3
    // The point the camera turns about and looks at, moved across the relief from the model
    // origin, in model X and Z.
    double PanX = 0;
    double PanZ = 0;
    // Model Y (height less the bias) is multiplied by this.
    double HeightScale = 1;
    double Far = FarPlane;

    // Neither panned nor scaled: the frame's calls are the sliders' alone.
    bool Plain() const { return PanX == 0 && PanZ == 0 && HeightScale == 1; }
};

// Multiplies the current GL matrix by the perspective of a pane of this size in pixels.
void MultiplyPerspective(int pixelWidth, int pixelHeight, double far = FarPlane);
// Multiplies the current GL matrix by the camera: the heights scaled and the model moved so that
// the panned point lies at the origin (only when the camera is not plain), then turned by AngleY
// about Y, tilted by AngleX about X, and moved Distance away from the eye, which looks down -Z.
void MultiplyCamera(const TCamera &camera);

// Column-major 4x4 matrices, as GL hands them out: what the two calls above multiply by.
using TMatrix = std::array<double, 16>;
TMatrix PerspectiveMatrix(int pixelWidth, int pixelHeight, double far = FarPlane);
TMatrix CameraMatrix(const TCamera &camera);

struct TVector {
    double X, Y, Z;
};

// Direction in eye space of the ray through pixel (px, py) of a pane, counted from its top-left
// corner in the units of width and height: the perspective undone.
TVector EyeRay(int width, int height, double px, double py);

// Eye space back to model space, a point or a direction: the camera undone.
TVector EyeToModel(TVector v, const TCamera &camera, bool isPoint);

// A box in model space, from its lowest to its highest corner.
struct TModelBox {
    TVector Low, High;
};

// Pixels left as background on each side of a pane whose distance a fit chose: the border rows
// and columns stay clear, whatever the rasteriser makes of an edge that ends on them.
inline constexpr int FitMargin = 2;

// The least whole distance at which the camera, at its angles, pan and height scale, shows every
// corner of the box in front of the near plane and inside a pane of this size less `margin`
// pixels on each side (less than a quarter of the pane); what lies inside the box follows, the
// view being convex. Each corner's bound is exact: along the view its projection moves in by
// 1 / distance.
int FitDistance(const TModelBox &box, const TCamera &angles, int pixelWidth, int pixelHeight,
                int margin);

struct TPaneSize {
    int Width, Height;
};
// The same for every pane at once: the largest of their fits. Panes with no room inside their
// margins are left out; 1 when none is left.
int FitDistance(const TModelBox &box, const TCamera &angles, std::span<const TPaneSize> panes,
                int margin);
// The largest fit at any angles, for the camera's pan and height scale: no turn about the
// look-at point needs more, and some turn (in whole degrees, nearly) needs that much. Worked out
// corner by corner from the reach of the two turns; 1 when no pane has room.
int FitDistanceAtAnyAngle(const TModelBox &box, const TCamera &camera,
                          std::span<const TPaneSize> panes, int margin);

// How far from the eye, along the view, the box's farthest corner lies under the camera; past
// the camera's far plane the drawing is cut off.
double FarthestDepth(const TModelBox &box, const TCamera &camera);

} // namespace dizerivuz
