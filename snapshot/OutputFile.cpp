#include "OutputFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dizerivuz {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The output device over a descriptor: every write(2) is checked and its errno kept, so that
// the writers' errorString() is the system's reason.
class TDescriptorDevice final : public QIODevice {
public:
    explicit TDescriptorDevice(int fd) : Fd(fd) {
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
    int Fd;
};

// The caller's descriptor that a name stands for: "-", /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N. Opening these names again would make a new open file at offset 0, without
// the caller's O_APPEND.
std::optional<int> CallersDescriptor(const QString &name) {
    if (name == QLatin1String("-") || name == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (name == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    static const QRegularExpression numbered(QStringLiteral("^/(dev|proc/self)/fd/([0-9]{1,9})$"));
    const QRegularExpressionMatch m = numbered.match(name);
    if (m.hasMatch())
        return m.captured(2).toInt();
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

// A new file beside target, created exclusively (the umask applies); its descriptor, or -1 with
// errno set. O_EXCL makes the name ours: the varied suffix only keeps tries few.
int CreateBeside(const QByteArray &target, QByteArray &temporary) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 random(static_cast<std::uint64_t>(now) ^ (std::uint64_t(getpid()) << 32));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + '.' + QByteArray::number(qulonglong(random() >> 16), 36);
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes the temporary file unless it was renamed over its target.
struct TTemporaryFile {
    QByteArray Name;
    int Fd = -1;
    // Creates it beside target: the system's reason when it cannot be made, else empty.
    QString Create(const QByteArray &target) {
        Fd = CreateBeside(target, Name);
        if (Fd >= 0)
            return {};
        const int error = errno;
        Name.clear();
        return SystemReason(error);
    }
    ~TTemporaryFile() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Name.isEmpty())
            ::unlink(Name.constData());
    }
};

} // namespace

std::optional<TFileIdentity> PictureIdentity(const QString &picture) {
    struct stat s;
    const int got = picture == QLatin1String("-")
                        ? ::fstat(STDIN_FILENO, &s)
                        : ::stat(QFile::encodeName(picture).constData(), &s);
    if (got != 0)
        return std::nullopt;
    return TFileIdentity{s.st_dev, s.st_ino};
}

TOutputFile::~TOutputFile() {
    if (OwnsFd && Fd >= 0)
        ::close(Fd);
}

QString TOutputFile::Open(const QString &name, const std::optional<TFileIdentity> &picture) {
    struct stat s;
    if (const std::optional<int> callers = CallersDescriptor(name)) {
        if (::fstat(*callers, &s) != 0)
            return SystemReason(errno);
        if (SameFile(s, picture))
            return ThePicture();
        Fd = *callers;
        return {};
    }
    const QByteArray path = QFile::encodeName(name);
    // Without O_CREAT or O_TRUNC: nothing changes yet. A FIFO waits for its reader here.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            // A picture that may not be written still is the picture: say so.
            if (::stat(path.constData(), &s) == 0 && SameFile(s, picture))
                return ThePicture();
            return SystemReason(error);
        }
        Target = path;
    } else {
        if (::fstat(fd, &s) != 0) {
            const int error = errno;
            ::close(fd);
            return SystemReason(error);
        }
        if (SameFile(s, picture)) {
            ::close(fd);
            return ThePicture();
        }
        if (!S_ISREG(s.st_mode)) {
            Fd = fd;
            OwnsFd = true;
            return {};
        }
        ::close(fd);
        // Through symbolic links: the file they lead to is replaced, the links stay.
        char resolved[PATH_MAX];
        Target = ::realpath(path.constData(), resolved) ? QByteArray(resolved) : path;
        Permissions = s.st_mode & 0777;
    }
    // Whether a file can be made beside the target at all, before the work.
    return TTemporaryFile().Create(Target);
}

QString TOutputFile::Write(const std::function<QString(QIODevice &)> &write) {
    if (Fd >= 0) {
        TDescriptorDevice device(Fd);
        return write(device);
    }
    if (Target.isEmpty())
        return QStringLiteral("the output was not opened");
    TTemporaryFile file;
    if (const QString failed = file.Create(Target); !failed.isEmpty())
        return failed;
    // The replaced file's permissions, where the system lets us give them: not worth failing for.
    if (Permissions)
        ::fchmod(file.Fd, *Permissions);
    {
        TDescriptorDevice device(file.Fd);
        if (const QString failed = write(device); !failed.isEmpty())
            return failed;
    }
    // A full disk or a quota may show only now, when the data reach the disk.
    if (::fsync(file.Fd) != 0 && errno != EINVAL)
        return SystemReason(errno);
    const int fd = std::exchange(file.Fd, -1);
    if (::close(fd) != 0)
        return SystemReason(errno);
    if (::rename(file.Name.constData(), Target.constData()) != 0)
        return SystemReason(errno);
    file.Name.clear();
    return {};
}

} // namespace dizerivuz
