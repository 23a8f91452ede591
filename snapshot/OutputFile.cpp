#include "OutputFile.h"

#include "FileNames.h"
#include "Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dizerivuz {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The output device over a descriptor: every write(2) is checked and its errno kept, so that
// the writers' errorString() is the system's reason. Writing behind, each stretch written is
// sent on its way to the disk at once, so that the file's sync at the end waits only for the
// last: a large mesh reaches the disk while the rest of it is still being made.
class TDescriptorDevice final : public QIODevice {
public:
    enum class TBehind { Wait, Write };

    explicit TDescriptorDevice(int fd, TBehind behind = TBehind::Wait)
        : Fd(fd), WritesBehind(behind == TBehind::Write) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        qint64 done = 0;
        while (done < size) {
            const auto chunk = static_cast<std::size_t>(std::min<qint64>(size - done, 1 << 30));
            const ssize_t n = ::write(Fd, data + done, chunk);
            if (n > 0) {
                done += n;
                Written += n;
                SendBehind();
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                setErrorString(SystemReason(n < 0 ? errno : EIO));
                return -1;
            }
        }
        return done;
    }

private:
    static constexpr std::int64_t BehindBytes = std::int64_t{32} << 20;

    // Only a start: a failure of the disk shows in the sync at the end.
    void SendBehind() {
        if (!WritesBehind || Written - Sent < BehindBytes)
            return;
        const std::int64_t whole = Written - Written % BehindBytes;
        ::sync_file_range(Fd, Sent, whole - Sent, SYNC_FILE_RANGE_WRITE);
        Sent = whole;
    }

    int Fd;
    bool WritesBehind;
    std::int64_t Written = 0;
    std::int64_t Sent = 0;
};

// The components of a path, empty ones (from "//" and a leading or trailing "/") left out.
std::vector<std::string> Components(const std::string &path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string> &parts) {
    std::string path;
    for (const std::string &part : parts)
        path += '/' + part;
    return path.empty() ? "/" : path;
}

bool AllDigits(const std::string &text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the folder these components reach is this process's own table of descriptors in a
// procfs: <proc>/<pid>/fd, or <proc>/<pid>/task/<tid>/fd ("self" and "thread-self" are links to
// these, already followed).
bool OwnDescriptorFolder(const std::vector<std::string> &folder) {
    const std::size_t n = folder.size();
    if (n < 2 || folder[n - 1] != "fd")
        return false;
    const std::size_t pid =
        n >= 4 && folder[n - 3] == "task" && AllDigits(folder[n - 2]) ? n - 4 : n - 2;
    if (!AllDigits(folder[pid]) || folder[pid] != std::to_string(getpid()))
        return false;
    struct statfs filesystem {};
    return statfs(
               Joined({folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(pid)}).c_str(),
               &filesystem) == 0 &&
           filesystem.f_type == PROC_SUPER_MAGIC;
}

// The descriptor of this process that a name opens, if it opens one: the name is followed link by
// link as the kernel follows it, up to a link in the process's own table of descriptors, however
// it is spelt ("-", /dev/stdout, /dev//stdout, /dev/fd//1, /proc/<pid>/fd/1,
// /proc/thread-self/fd/1, ...). Opening such a name would make a new open file at offset 0,
// without the caller's O_APPEND, rather than use the descriptor itself.
std::optional<int> OwnDescriptor(const QByteArray &name) {
    if (name == "-")
        return STDOUT_FILENO;
    std::vector<std::string> folder;
    if (!name.startsWith('/')) {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return std::nullopt;
        folder = Components(here);
    }
    // Still to follow, the next on top.
    std::vector<std::string> pending = Components(name.toStdString());
    std::reverse(pending.begin(), pending.end());
    for (int links = 0; !pending.empty();) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            if (!folder.empty())
                folder.pop_back();
            continue;
        }
        const std::string path = Joined(folder) + (folder.empty() ? "" : "/") + part;
        struct stat s {};
        if (lstat(path.c_str(), &s) != 0)
            return std::nullopt;
        if (!S_ISLNK(s.st_mode)) {
            folder.push_back(part);
            continue;
        }
        if (OwnDescriptorFolder(folder) && AllDigits(part) && part.size() <= 9)
            return pending.empty() ? std::optional<int>(std::stoi(part)) : std::nullopt;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || ++links > 40)
            return std::nullopt;
        if (target[0] == '/')
            folder.clear();
        std::vector<std::string> more =
            Components(std::string(target, static_cast<std::size_t>(length)));
        pending.insert(pending.end(), more.rbegin(), more.rend());
    }
    return std::nullopt;
}

bool SameFile(const struct stat &s, const std::optional<TFileIdentity> &picture) {
    // Streams and terminals are read and written apart: only stored data can be eaten.
    const bool stored = !S_ISCHR(s.st_mode) && !S_ISFIFO(s.st_mode) && !S_ISSOCK(s.st_mode);
    return stored && picture && s.st_dev == picture->Device && s.st_ino == picture->Inode;
}

QString ThePicture() {
    return QStringLiteral("it is the input picture itself");
}

// While a part file exists, SIGINT, SIGTERM and SIGHUP remove it before they end the process,
// with status 128 + the signal: the older file stays as it was, and nothing is left half
// written. A signal the caller ignores stays ignored. One part file at a time.
namespace parts {

volatile sig_atomic_t Armed = 0;
int Folder = -1;
char Name[NAME_MAX + 1];

void OnSignal(int signal) {
    if (Armed)
        unlinkat(Folder, Name, 0);
    _exit(128 + signal);
}

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

class TGuard {
public:
    TGuard() {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : Signals)
            sigaddset(&action.sa_mask, signal);
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            if (sigaction(Signals[i], nullptr, &Saved[i]) == 0 && Saved[i].sa_handler != SIG_IGN)
                Installed[i] = sigaction(Signals[i], &action, nullptr) == 0;
    }
    ~TGuard() {
        Disarm();
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            if (Installed[i])
                sigaction(Signals[i], &Saved[i], nullptr);
    }
    TGuard(const TGuard &) = delete;
    TGuard &operator=(const TGuard &) = delete;

    // From before the file of this name is made in the folder until it is gone or renamed.
    void Arm(int folder, const QByteArray &name) {
        Armed = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const std::size_t length = std::min<std::size_t>(name.size(), NAME_MAX);
        std::memcpy(Name, name.constData(), length);
        Name[length] = '\0';
        Folder = folder;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        Armed = 1;
    }
    void Disarm() { Armed = 0; }

private:
    struct sigaction Saved[std::size(Signals)]{};
    bool Installed[std::size(Signals)] = {};
};

} // namespace parts

// Cut to at most size bytes, not inside a UTF-8 character.
QByteArray Shortened(const QByteArray &name, qsizetype size) {
    if (name.size() <= size)
        return name;
    qsizetype cut = size;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.left(cut > 0 ? cut : size);
}

// Removes the temporary file unless it was renamed over its target, and whatever signal ends
// the process meanwhile.
struct TTemporaryFile {
    int Folder = -1;
    QByteArray Name;
    int Fd = -1;
    parts::TGuard Guard;

    // Creates it beside target in the folder, exclusively (the umask applies): the system's
    // reason when it cannot be made, else empty. Its name is the target's with a varied suffix,
    // the target's part cut short where the whole would be too long for the folder; O_EXCL makes
    // the name ours, the suffix only keeps tries few.
    QString Create(int folder, const QByteArray &target) {
        Folder = folder;
        const long longest = fpathconf(folder, _PC_NAME_MAX);
        const qsizetype most = longest > 0 ? std::min<long>(longest, NAME_MAX) : NAME_MAX;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::mt19937_64 random(static_cast<std::uint64_t>(now) ^ (std::uint64_t(getpid()) << 32));
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray suffix = '.' + QByteArray::number(qulonglong(random() >> 16), 36);
            Name = Shortened(target, most - suffix.size()) + suffix;
            Guard.Arm(folder, Name);
            Fd = ::openat(folder, Name.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (Fd >= 0)
                return {};
            Guard.Disarm();
            if (errno != EEXIST)
                break;
        }
        const int error = errno;
        Name.clear();
        return SystemReason(error);
    }
    // It has become the target.
    void Renamed() {
        Guard.Disarm();
        Name.clear();
    }
    ~TTemporaryFile() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Name.isEmpty())
            ::unlinkat(Folder, Name.constData(), 0);
    }
};

// The folder (opened; its descriptor, or -1 with errno set) and the name in it that a file of
// this path is made as: the last component followed through symbolic links, also a link that
// leads nowhere yet, whose target is then made, as the shell's > makes it. A relative link leads
// from its own folder.
int TargetFolder(const QByteArray &path, QByteArray &name, bool &canSync) {
    QByteArray current = path;
    int folder = AT_FDCWD;
    for (int links = 0;; ++links) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray base = current.mid(slash + 1);
        const QByteArray parent = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : current.left(slash);
        // Read access lets the folder be synced; without it the folder is still written.
        int next = ::openat(folder, parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        canSync = next >= 0;
        if (next < 0 && errno == EACCES)
            next = ::openat(folder, parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (folder != AT_FDCWD)
            ::close(folder);
        errno = error;
        if (next < 0)
            return -1;
        folder = next;
        if (base.isEmpty() || base == "." || base == "..") {
            ::close(folder);
            errno = EISDIR;
            return -1;
        }
        struct stat s {};
        if (::fstatat(folder, base.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(s.st_mode)) {
            name = base;
            return folder;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder, base.constData(), target, sizeof target);
        if (links == 40 || length <= 0 || length == static_cast<ssize_t>(sizeof target)) {
            ::close(folder);
            errno = links == 40 ? ELOOP : ENAMETOOLONG;
            return -1;
        }
        current = QByteArray(target, length);
    }
}

QString ClosedText(int fd) {
    return QString::fromLatin1(StandardDescriptorName(fd)) + QStringLiteral(" is closed");
}

} // namespace

std::optional<TFileIdentity> PictureIdentity(const QString &picture) {
    struct stat s;
    const int got = picture == QLatin1String("-") ? ::fstat(STDIN_FILENO, &s)
                                                  : ::stat(EncodeFileName(picture).constData(), &s);
    if (got != 0)
        return std::nullopt;
    return TFileIdentity{s.st_dev, s.st_ino};
}

TOutputFile::~TOutputFile() {
    if (OwnsFd && Fd >= 0)
        ::close(Fd);
    if (Folder >= 0)
        ::close(Folder);
}

QString TOutputFile::Open(const QString &name, const std::optional<TFileIdentity> &picture) {
    struct stat s;
    const QByteArray path = EncodeFileName(name);
    if (const std::optional<int> own = OwnDescriptor(path)) {
        if (StandardDescriptorWasClosed(*own))
            return ClosedText(*own);
        const int flags = ::fcntl(*own, F_GETFL);
        if (flags < 0 || ::fstat(*own, &s) != 0)
            return SystemReason(errno);
        if ((flags & O_ACCMODE) == O_RDONLY)
            return SystemReason(EBADF);
        if (SameFile(s, picture))
            return RefuseAsPicture();
        Fd = *own;
        return {};
    }
    // Without O_CREAT or O_TRUNC: nothing changes yet. A FIFO waits for its reader here.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            // A picture that may not be written still is the picture: say so.
            if (::stat(path.constData(), &s) == 0 && SameFile(s, picture))
                return RefuseAsPicture();
            return SystemReason(error);
        }
    } else {
        if (::fstat(fd, &s) != 0) {
            const int error = errno;
            ::close(fd);
            return SystemReason(error);
        }
        if (SameFile(s, picture)) {
            ::close(fd);
            return RefuseAsPicture();
        }
        if (!S_ISREG(s.st_mode)) {
            Fd = fd;
            OwnsFd = true;
            return {};
        }
        ::close(fd);
        Replaced = s;
    }
    // Through symbolic links: the file they lead to is replaced, or made, and the links stay.
    Folder = TargetFolder(path, Target, CanSync);
    if (Folder < 0)
        return SystemReason(errno);
    // Whether a file can be made beside the target at all, before the work.
    return TTemporaryFile().Create(Folder, Target);
}

QString TOutputFile::RefuseAsPicture() {
    ThePictureRefused = true;
    return ThePicture();
}

QString TOutputFile::Write(const std::function<QString(QIODevice &)> &write) {
    if (Fd >= 0) {
        TDescriptorDevice device(Fd);
        return write(device);
    }
    if (Folder < 0)
        return QStringLiteral("the output was not opened");
    TTemporaryFile file;
    if (const QString failed = file.Create(Folder, Target); !failed.isEmpty())
        return failed;
    // The replaced file's owner, group and permissions, where the system lets us give them: not
    // worth failing for. Another user's file keeps at least its group, where this process is in
    // it. The owner first, as a change of owner clears some of the mode.
    if (Replaced) {
        if (::fchown(file.Fd, Replaced->st_uid, Replaced->st_gid) != 0)
            (void)!::fchown(file.Fd, static_cast<uid_t>(-1), Replaced->st_gid);
        ::fchmod(file.Fd, Replaced->st_mode & 0777);
    }
    {
        TDescriptorDevice device(file.Fd, TDescriptorDevice::TBehind::Write);
        if (const QString failed = write(device); !failed.isEmpty())
            return failed;
    }
    // A full disk or a quota may show only now, when the data reach the disk.
    if (::fsync(file.Fd) != 0 && errno != EINVAL)
        return SystemReason(errno);
    const int fd = std::exchange(file.Fd, -1);
    if (::close(fd) != 0)
        return SystemReason(errno);
    if (::renameat(Folder, file.Name.constData(), Folder, Target.constData()) != 0)
        return SystemReason(errno);
    file.Renamed();
    // The new name is on disk only once its folder is.
    if (CanSync && ::fsync(Folder) != 0 && errno != EINVAL)
        return SystemReason(errno);
    return {};
}

} // namespace dizerivuz
