#pragma once

#include "HeightField.h"
#include "SnapshotArguments.h"

#include <QString>

namespace dizerivuz {

struct TSnapshotResult {
    int ExitCode = 0;
    QString Message; // for stderr; empty when all went well
};

// Draws a loaded record and writes the PNG; nothing is written when the drawing fails.
TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options);

// The whole command after parsing: load, draw, write. The graphics stack starts on a second
// thread while the picture loads.
TSnapshotResult RunSnapshot(const TSnapshotOptions &options);

} // namespace dizerivuz
