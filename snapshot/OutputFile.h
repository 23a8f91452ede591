#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace dizerivuz {

// Which file a name or a descriptor stands for.
struct TFileIdentity {
    dev_t Device;
    ino_t Inode;
};

// The file the picture is read from ("-": standard input), when there is one to see.
std::optional<TFileIdentity> PictureIdentity(const QString &picture);

// Where the command's output goes. What a name stands for is decided on the descriptor it opens
// as, never on a look at the path beforehand:
// - "-", /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the caller's own
//   descriptors and are written through as they are, at their offset, appending where they
//   append;
// - a name that opens as anything but a regular file (a device, a FIFO) is written in place and
//   is never replaced or removed;
// - a regular file, or a name not there yet, is written beside its target (through symbolic
//   links), synced, and renamed over the target only once all of it is written: a failed write
//   leaves no temporary file and an older file of that name stays whole, with its permissions.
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

private:
    int Fd = -1;                       // written in place
    bool OwnsFd = false;               // opened here, not the caller's
    QByteArray Target;                 // replaced through a file written beside it
    std::optional<mode_t> Permissions; // of the file it replaces
};

} // namespace dizerivuz
