#pragma once

#include "MeshFormat.h"
#include "ReliefSurface.h"
#include "SurfaceReduction.h"

#include <QIODevice>
#include <QString>

namespace dizerivuz {

// The open surface as drawn, or closed into a solid: side walls from the surface's border down
// to a flat base (one to two units below its lowest point as drawn, on z = 0 in millimetres),
// the base a fan from the point under the model origin. In the solid every triangle faces
// outward: the first triangle of each cell, drawn facing down, is written turned to face up like
// the second.
enum class TMeshShape { Surface, Solid };

// What a mesh file holds: the surface's every point with two triangles a cell, or, with a
// reduction, only the reduction's points and triangles (all facing up); open or closed.
struct TMeshContent {
    const TReliefSurface &Surface;
    TMeshShape Shape = TMeshShape::Surface;
    const TReducedMesh *Reduced = nullptr;
};

// Writes a mesh to the device in one pass over the record, without a copy of the mesh: parts
// of about 1 MiB are made side by side and written in order (STL reads the first column of each
// part's run again, as the last of the run before). Returns the device's reason when it refuses a
// write, or why the format cannot hold the mesh, else an empty string.
using TMeshWriter = QString (*)(QIODevice &device, const TMeshContent &mesh);

// Binary little-endian PLY: the points with their normals and 8-bit colours, the triangles as
// lists of three point indices.
QString WritePly(QIODevice &device, const TMeshContent &mesh);
// Binary STL: every triangle with its three corners and the normal of its own plane, no colour.
QString WriteStl(QIODevice &device, const TMeshContent &mesh);
// Text OBJ: each point as "v x y z r g b" (colour components 0 to 1) and its "vn" normal, the
// triangles as "f" lines of point indices.
QString WriteObj(QIODevice &device, const TMeshContent &mesh);
// glTF 2.0, one binary .glb or a JSON .gltf with its buffer inside as a data URI: positions,
// unit normals and linear vertex colours (COLOR_0), every triangle facing up or out.
QString WriteGlb(QIODevice &device, const TMeshContent &mesh);
QString WriteGltf(QIODevice &device, const TMeshContent &mesh);

TMeshWriter MeshWriterFor(TMeshFormat format);

} // namespace dizerivuz
