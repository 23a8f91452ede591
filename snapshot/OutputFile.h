#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace dizerivuz {

// Which file a name or a descriptor stands for.
struct TFileIdentity {
    dev_t Device;
    ino_t Inode;
};

// The file the picture is read from ("-": standard input), when there is one to see.
std::optional<TFileIdentity> PictureIdentity(const QString &picture);

// Where the command's output goes. What a name stands for is decided by what it opens, never by
// how it is spelt:
// - "-" and any name that leads to one of the process's own descriptors (/dev/stdout,
//   /dev//stdout, /dev/fd/N, /proc/<pid>/fd/N, /proc/thread-self/fd/N, ...) are the caller's
//   descriptors and are written through as they are, at their offset, appending where they
//   append; one that was closed when the program started is an error;
// - a name that opens as anything but a regular file (a device, a FIFO) is written in place and
//   is never replaced or removed;
// - a regular file, or a name not there yet, is written beside its target (through symbolic
//   links, also one that leads nowhere yet), synced, and renamed over the target only once all
//   of it is written, and the folder synced: a failed write, or SIGINT, SIGTERM or SIGHUP
//   meanwhile (which then end the process with 128 + the signal), leaves no temporary file, and
//   an older file of that name stays whole, with its owner, group and permissions. Names are
//   bytes (EncodeFileName), up to the folder's longest; the temporary name is cut to fit.
// An output that is the picture itself (through any link or descriptor) is refused before
// anything is written. Every failure is the system's own reason.
class TOutputFile {
public:
    TOutputFile() = default;
    TOutputFile(const TOutputFile &) = delete;
    TOutputFile &operator=(const TOutputFile &) = delete;
    ~TOutputFile();

    // Before the work: opens what the name stands for, and for a file to replace checks that one
    // can be made beside it. The reason the output cannot be written, or an empty string.
    QString Open(const QString &name, const std::optional<TFileIdentity> &picture);

    // Fills the opened output with `write`, which returns the reason it failed or an empty
    // string. The reason for a failure, or an empty string.
    QString Write(const std::function<QString(QIODevice &)> &write);

    // Whether Open refused the output for being the picture itself.
    bool IsThePicture() const { return ThePictureRefused; }

private:
    QString RefuseAsPicture();

    int Fd = -1;                         // written in place
    bool OwnsFd = false;                 // opened here, not the caller's
    int Folder = -1;                     // of the file replaced or made through one beside it,
    QByteArray Target;                   // its name in that folder,
    bool CanSync = false;                // whether the folder can be synced,
    std::optional<struct stat> Replaced; // and the file it replaces
    bool ThePictureRefused = false;
};

} // namespace dizerivuz
