#pragma once

#include "HeightField.h"
#include "OutputFile.h"
#include "SnapshotArguments.h"

#include <QString>

namespace dizerivuz {

struct TSnapshotResult {
    int ExitCode = 0;
    QString Message; // for stderr, each line in ProgramLines' form; empty when all went well
};

// The command's lines on standard error, each after "dizerivuz-snapshot: ".
QString ProgramLines(const QString &text);

// A drawing that failed, reported as the viewer reports it.
TSnapshotResult DrawingFailed();

// An output that cannot be written, for this reason.
TSnapshotResult CannotWrite(const TSnapshotOptions &options, const QString &reason);

// What a run that wrote its output reports: the write's failure, when it has one; else, for a
// picture too small to draw, that nothing was drawn; else nothing.
TSnapshotResult OutputWritten(const THeightField &field, const TSnapshotOptions &options,
                              const QString &writeFailure);

// Draws a loaded record and writes the PNG to options.Output; nothing is written when the
// drawing fails.
TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options);

// The whole command after parsing: open the output, load, draw, write. The graphics stack starts
// on a second thread while the picture loads; a mesh starts none.
TSnapshotResult RunSnapshot(const TSnapshotOptions &options);

} // namespace dizerivuz
