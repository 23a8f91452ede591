#pragma once

#include "Snapshot.h"

namespace dizerivuz {

// Writes a loaded record to the opened output as the mesh options.Mesh names, without starting any
// GL: the surface the panes draw, or with options.Solid the solid it closes; reduced to within
// options.MaxError, placed in options.Millimetres when they are given. Nothing is written when
// the record's dimensions do not match its grids (the drawing would fail on it).
TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output);

} // namespace dizerivuz
