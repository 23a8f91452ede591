#pragma once

#include "Camera.h"
#include "MeshFormat.h"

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

// Every message of a failed run begins with this.
inline constexpr const char *SnapshotProgram = "dizerivuz-snapshot";

} // namespace dizerivuz
