#pragma once

#include "Snapshot.h"

namespace dizerivuz {

// Writes a loaded record to the opened output as the mesh options.Mesh names, without starting any
// GL: the surface the panes draw at the camera's height scale, or with options.Solid the solid it
// closes; reduced to within options.MaxError, placed in options.Millimetres when they are given.
// The reason the mesh could not be written, or an empty string. Throws std::runtime_error, before
// anything is written, when the record's dimensions do not match its grids (the drawing would
// fail on it). With `release`, the record (which must be `field`) is freed on a thread of its own
// as soon as the writer has read it, while the output goes to the disk.
QString WriteMesh(const THeightField &field, const TSnapshotOptions &options, TOutputFile &output,
                  THeightField *release = nullptr);

// WriteMesh as the command reports it.
TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output, THeightField *release = nullptr);

} // namespace dizerivuz
