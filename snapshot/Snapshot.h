#pragma once

#include "FrameCycle.h"
#include "HeightField.h"
#include "MeshWriter.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace dizerivuz {

class TEglDisplay;

// What one run of dizerivuz-snapshot draws and where it writes it.
struct TSnapshotOptions {
    QString Picture;
    QString Output;
    int Width = 1280;
    int Height = 960;
    TCamera Camera; // the sliders' start values
    int Pane = 0;   // 0: all four panes in the window's arrangement; 1..4: that pane alone
    std::optional<TMeshFormat> Mesh; // the relief as this mesh instead of a picture
    bool Solid = false;              // the mesh closed into a solid
};

// The result of reading the command line: options to run, the help text to print, or a usage
// error (exit 2).
struct TSnapshotArguments {
    std::optional<TSnapshotOptions> Options;
    QString HelpText;
    QString UsageError;
};

// Arguments without the program name.
TSnapshotArguments ParseSnapshotArguments(const QStringList &arguments);

// Where a pane lies in the picture: the window halves its pane area, the left and top panes
// taking the halves rounded down.
struct TTile {
    int X, Y, Width, Height;
    bool operator==(const TTile &) const = default;
};
std::array<TTile, 4> PaneTiles(int width, int height);

// The frame of the viewer drawn headless, tiled as in the window (pane 0) or one pane alone at
// the full size; only the panes written are drawn, the four of a whole frame two at a time on
// two threads. The pixels are the viewer's: drawFailed reports a failure in a pane's drawing
// section, which clears the dimensions and leaves the panes after it black, as in the window.
// Throws TEglError when no headless context can be made.
QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed);
// The same on a display made beforehand.
QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed);

struct TSnapshotResult {
    int ExitCode = 0;
    QString Message; // for stderr; empty when all went well
};

// A drawing that failed, reported as the viewer reports it.
TSnapshotResult DrawingFailed();

// What a run that wrote its output reports: the write's failure, when it has one; else, for a
// picture too small to draw, that nothing was drawn; else nothing.
TSnapshotResult OutputWritten(const THeightField &field, const TSnapshotOptions &options,
                              const QString &writeFailure);

// Draws a loaded record and writes the PNG; nothing is written when the drawing fails.
TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options);

// The whole command after parsing: load, draw, write. The graphics stack starts on a second
// thread while the picture loads; a mesh starts none.
TSnapshotResult RunSnapshot(const TSnapshotOptions &options);

// Every message of a failed run begins with this.
inline constexpr const char *SnapshotProgram = "dizerivuz-snapshot";

} // namespace dizerivuz
