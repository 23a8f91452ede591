#pragma once

#include "MeshFormat.h"
#include "ReliefSurface.h"

#include <QIODevice>
#include <QString>

#include <span>

namespace dizerivuz {

// The open surface as drawn, or closed into a solid: side walls from the surface's border down
// to a flat base one to two units below its lowest point, the base a fan from the point under
// the model origin. In the solid every triangle faces outward: the first triangle of each cell,
// drawn facing down, is written turned to face up like the second.
enum class TMeshShape { Surface, Solid };

// Writes a surface to the device in one pass over the record, without a copy of the mesh: parts
// of about 1 MiB are made side by side and written in order (STL reads the first column of each
// part's run again, as the last of the run before). Returns the device's reason when it refuses a
// write, else an empty string.
using TMeshWriter = QString (*)(QIODevice &device, const TReliefSurface &surface, TMeshShape shape);

// Binary little-endian PLY: the points with their normals and 8-bit colours, the triangles as
// lists of three point indices.
QString WritePly(QIODevice &device, const TReliefSurface &surface, TMeshShape shape);
// Binary STL: every triangle with its three corners and the normal of its own plane, no colour.
QString WriteStl(QIODevice &device, const TReliefSurface &surface, TMeshShape shape);
// Text OBJ: each point as "v x y z r g b" (colour components 0 to 1) and its "vn" normal, the
// triangles as "f" lines of point indices.
QString WriteObj(QIODevice &device, const TReliefSurface &surface, TMeshShape shape);

// The formats written, one row each: the command's extensions and --format words, its help, and
// the viewer's save dialog all come from here.
struct TMeshFormatRow {
    TMeshFormat Format;
    const char *Extension; // lower case, without the dot; also the --format word
    const char *Title;     // the format's own name, as a file dialog lists it
    TMeshWriter Write;
};
std::span<const TMeshFormatRow> MeshFormats();

const TMeshFormatRow &MeshFormatRow(TMeshFormat format);
TMeshWriter MeshWriterFor(TMeshFormat format);

} // namespace dizerivuz
