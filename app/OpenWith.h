#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QMimeData;

namespace dizerivuz {

// What the command line asks for once Qt has taken its own options out: nothing, one picture
// to load as if chosen in the open dialog, or something the viewer does not understand.
struct TStartArguments {
    std::optional<QString> Picture;
    bool Usage = false; // more than one picture, or an option the viewer does not have
};

// `arguments` as QCoreApplication::arguments() gives them, the program's name first. "--" ends
// the options, so that a picture whose name begins with '-' can still be named.
TStartArguments ParseStartArguments(const QStringList &arguments);

// The one local .bmp file a drag carries, or nothing when the drop is to be refused: no files,
// several files, a remote address or another kind of file.
std::optional<QString> DroppedPicture(const QMimeData *data);

} // namespace dizerivuz
