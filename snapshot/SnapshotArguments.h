#pragma once

#include "Camera.h"
#include "MeshFormat.h"
#include "ReliefSurface.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace dizerivuz {

// What one run of dizerivuz-snapshot draws and where it writes it.
struct TSnapshotOptions {
    QString Picture;
    QString Output;
    int Width = 1280;
    int Height = 960;
    TCamera Camera;   // the sliders' start values
    bool Fit = false; // the distance chosen to show the whole relief in every pane
    int Pane = 0;     // 0: all four panes in the window's arrangement; 1..4: that pane alone
    std::optional<TMeshFormat> Mesh; // the relief as this mesh instead of a picture
    bool Solid = false;              // the mesh closed into a solid
    std::optional<double> MaxError;  // the mesh reduced to within this height of every point
    std::optional<TMillimetres> Millimetres; // the mesh in millimetres, Z up
};

// The result of reading the command line: options to run, the help or the version to print on
// standard output (exit 0), or a usage error (exit 2).
struct TSnapshotArguments {
    std::optional<TSnapshotOptions> Options;
    QString StandardOutput;
    QString UsageError;
};

// Arguments without the program name.
TSnapshotArguments ParseSnapshotArguments(const QStringList &arguments);

} // namespace dizerivuz
