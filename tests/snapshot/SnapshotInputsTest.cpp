// dizerivuz-snapshot as a process on inputs other than a plain picture file: standard input,
// pipes and FIFOs, broken files, pictures that claim more than they hold, and address-space
// limits. Every line it prints on standard error begins with its name, and it never ends by a
// signal.
#include "AddressSpaceLimit.h"
#include "BrokenFiles.h"
#include "ChildProcess.h"
#include "PictureWriters.h"
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace fixtures;

using dizerivuz::TSnapshotRun;
using TRun = TSnapshotRun;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The command with these arguments, standard input fed from input (when given), started through
// a launcher ("prlimit --as=N") when given; the driver's threads left to the command.
TRun Snapshot(const QStringList &arguments, const QByteArray *input = nullptr,
              const QStringList &launcher = {}) {
    return dizerivuz::RunCommand(
        launcher + QStringList{QStringLiteral(DIZERIVUZ_SNAPSHOT)} + arguments,
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
        input ? std::optional<std::string>(input->toStdString()) : std::nullopt,
        std::chrono::minutes(10));
}

// Every line begins with the program's name.
void ExpectOwnLines(const TRun &run) {
    for (const QString &line : run.Err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("dizerivuz-snapshot: ")) << line.toStdString();
}

QByteArray Bytes(const TBytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

TBytes Hill() {
    std::vector<std::vector<std::uint32_t>> rows(30, std::vector<std::uint32_t>(40));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            rows[y][x] = static_cast<std::uint32_t>(x * 6 << 16 | (250 - y * 8) << 8 | x * y % 256);
    return Rgb24(rows).Bytes();
}

// "-" and /dev/stdin read the picture from a pipe; a FIFO is read as its writer writes. All
// three give the picture the file gives.
TEST(SnapshotInputs, ReadsStandardInputPipesAndFifos) {
    TFolder folder;
    const TBytes hill = Hill();
    const QString file = folder.Write("hill.bmp", hill);
    const QStringList size{"--size", "96x72"};
    ASSERT_EQ(Snapshot(size + QStringList{file, folder.Path("file.png")}).ExitCode, 0);
    const QImage want(folder.Path("file.png"), "PNG");
    ASSERT_FALSE(want.isNull());

    const QByteArray input = Bytes(hill);
    for (const QString &name : {QStringLiteral("-"), QStringLiteral("/dev/stdin")}) {
        const QString out = folder.Path("stdin.png");
        const TRun run = Snapshot(size + QStringList{name, out}, &input);
        ASSERT_EQ(run.ExitCode, 0) << name.toStdString() << ": " << run.Err.toStdString();
        EXPECT_EQ(QImage(out, "PNG"), want) << name.toStdString();
        QFile::remove(out);
    }

    const QString fifo = folder.Path("fifo.bmp");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::thread writer([&] {
        QFile pipe(fifo);
        if (pipe.open(QIODevice::WriteOnly))
            pipe.write(input);
    });
    const TRun run = Snapshot(size + QStringList{fifo, folder.Path("fifo.png")});
    writer.join();
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(QImage(folder.Path("fifo.png"), "PNG"), want);

    // A cut-short stream gets its reason like a cut-short file.
    const QByteArray cut = input.left(input.size() - 100);
    const TRun broken = Snapshot(size + QStringList{"-", folder.Path("cut.png")}, &cut);
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_TRUE(broken.Err.contains("dizerivuz-snapshot: -: the pixel data is cut short"))
        << broken.Err.toStdString();
    ExpectOwnLines(broken);
}

// Every kind the load reads, named or piped, draws what the bitmap of its pixels draws (a lossy
// kind: the bitmap of what another decoder, Qt's, makes of it); 16 bits a channel draw the same
// named as piped.
TEST(SnapshotInputs, EveryKindOfPictureDrawsAsItsBitmapNamedOrPiped) {
    using namespace dizerivuz;
    TFolder folder;
    QImage pixels(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.setPixel(x, y, qRgb(x * 6, 250 - y * 8, x * y % 256));
    QImage wide(40, 30, QImage::Format_RGBX64);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            reinterpret_cast<QRgba64 *>(wide.scanLine(y))[x] = QRgba64::fromRgba64(
                static_cast<quint16>(x * 1600 + y), static_cast<quint16>(64000 - y * 2100),
                static_cast<quint16>(x * y * 50), 0xFFFF);
    TTiffOptions tiles;
    tiles.Compression = TTiffCompression::Deflate;
    tiles.Tiled = true;
    const QStringList size{"--size", "96x72"};
    const struct {
        const char *Name;
        std::function<bool(const QString &)> Write;
        bool Lossy;
        bool Wide;
    } kinds[] = {
        {"picture.png", [&](const QString &p) { return WritePng(p, pixels); }, false, false},
        {"picture.jpg", [&](const QString &p) { return WriteJpeg(p, pixels, {true}); }, true,
         false},
        {"picture.tif", [&](const QString &p) { return WriteTiff(p, pixels, tiles); }, false,
         false},
        {"picture.webp", [&](const QString &p) { return WriteWebp(p, pixels); }, false, false},
        {"lossy.webp", [&](const QString &p) { return WriteWebp(p, pixels, {false}); }, true,
         false},
        {"picture.ppm", [&](const QString &p) { return WriteBytes(p, PnmBytes(pixels, '6')); },
         false, false},
        {"wide.png",
         [&](const QString &p) {
             return WritePng(p, wide, {TColorKind::Rgb, 16});
         },
         false, true},
        {"wide.tif",
         [&](const QString &p) {
             TTiffOptions options;
             options.Bits = 16;
             return WriteTiff(p, wide, options);
         },
         false, true},
        {"wide.ppm", [&](const QString &p) { return WriteBytes(p, PnmBytes(wide, '6', 65535)); },
         false, true},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const QString path = folder.Path(kind.Name);
        ASSERT_TRUE(kind.Write(path));
        const QString named = folder.Path("named.png"), piped = folder.Path("piped.png");
        const TRun run = Snapshot(size + QStringList{path, named});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const TRun fromPipe = Snapshot(size + QStringList{"-", piped}, &bytes);
        ASSERT_EQ(fromPipe.ExitCode, 0) << fromPipe.Err.toStdString();
        const QImage drawn(named, "PNG");
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(QImage(piped, "PNG"), drawn);
        if (kind.Wide)
            continue;
        const QImage same =
            kind.Lossy ? QImageReader(path).read().convertToFormat(QImage::Format_RGB32) : pixels;
        ASSERT_FALSE(same.isNull()) << "Qt's reader (qt6-image-formats-plugins)";
        const QString bitmap = folder.Path("pixels.bmp"), fromBitmap = folder.Path("bitmap.png");
        ASSERT_TRUE(WriteBitmap(bitmap, same));
        ASSERT_EQ(Snapshot(size + QStringList{bitmap, fromBitmap}).ExitCode, 0);
        EXPECT_EQ(drawn, QImage(fromBitmap, "PNG"));
    }
}

// The viewer's box text and then the reason, for every refused file.
TEST(SnapshotInputs, PrintsTheLoadMessageAndTheReasonOfEveryRefusedFile) {
    TFolder folder;
    for (const TBrokenFile &file : BrokenFiles(folder, QStringLiteral(DIZERIVUZ_BMPSUITE))) {
        const TRun run = Snapshot({file.Path, folder.Path("out.png")});
        EXPECT_EQ(run.ExitCode, 1) << file.What;
        const QStringList lines = run.Err.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 2) << file.What << ": " << run.Err.toStdString();
        EXPECT_EQ(lines[0], "dizerivuz-snapshot: Ошибка во время загрузки файла " + file.Path);
        EXPECT_TRUE(lines[1].startsWith("dizerivuz-snapshot: " + file.Path + ": " +
                                        QString::fromStdString(file.Reason)))
            << file.What << ": " << lines[1].toStdString();
        EXPECT_FALSE(QFile::exists(folder.Path("out.png"))) << file.What;
    }
}

// 64 bytes that claim gigabytes, under a 4 GiB address-space limit: a message and exit 1.
TEST(SnapshotInputs, TinyRunLengthClaimsUnderAnAddressSpaceLimitEndWithAMessage) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TFolder folder;
    for (const auto &[width, height] : {std::pair{6000, 6000}, {16777216, 1}}) {
        const QString file = folder.Write("claim.bmp", TinyRunLengthClaim(width, height));
        const TRun run =
            Snapshot({file, folder.Path("out.png")}, nullptr, {"prlimit", "--as=4294967296"});
        ASSERT_TRUE(run.Exited) << width << " x " << height;
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("the run-length picture claims")) << run.Err.toStdString();
        ExpectOwnLines(run);
    }
}

// A picture loads through a pipe under every address-space limit at which it loads by name:
// what the display takes on its own thread while the picture is read is counted once, however
// far it has got. From 448 MiB on a small picture loads both ways.
TEST(SnapshotInputs, APipedPictureLoadsWhereverTheNamedOneDoes) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TFolder folder;
    std::vector<std::vector<std::uint32_t>> rows(512, std::vector<std::uint32_t>(512));
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            rows[y][x] = static_cast<std::uint32_t>((x ^ y) << 16 | (x * y) % 256 << 8 | x % 256);
    const struct {
        const char *Name;
        TBytes Bytes;
        int SureFrom; // MiB from which it must load
    } pictures[] = {{"hill.bmp", Hill(), 448}, {"big.bmp", Rgb24(rows).Bytes(), 1024}};
    for (const auto &picture : pictures) {
        const QString file = folder.Write(picture.Name, picture.Bytes);
        const QByteArray bytes = Bytes(picture.Bytes);
        for (const int mib : {384, 448, 512, 576, 640, 768, 1024}) {
            SCOPED_TRACE(std::string(picture.Name) + " at " + std::to_string(mib) + " MiB");
            const QStringList launcher{"env", "-u", "LP_NUM_THREADS", "prlimit",
                                       "--as=" + QString::number(qint64(mib) << 20)};
            const TRun named = Snapshot({file, folder.Path("named.png")}, nullptr, launcher);
            const TRun piped = Snapshot({"-", folder.Path("piped.png")}, &bytes, launcher);
            ASSERT_TRUE(named.Exited && piped.Exited);
            if (named.ExitCode == 0) {
                EXPECT_EQ(piped.ExitCode, 0) << piped.Err.toStdString();
            }
            if (mib >= picture.SureFrom) {
                EXPECT_EQ(named.ExitCode, 0) << named.Err.toStdString();
                EXPECT_EQ(piped.ExitCode, 0) << piped.Err.toStdString();
            }
        }
    }
}

// A memory cgroup of the test's own, limited to `limit` bytes, made below the test's own cgroup
// where the system lets it (as root under v1, or in a delegated v2 tree); removed when this goes,
// once the processes put in it have ended. Dir is empty, and Why says why, where none can be made.
class TMemoryCgroup {
public:
    explicit TMemoryCgroup(std::uint64_t limit) {
        QFile self("/proc/self/cgroup");
        if (!self.open(QIODevice::ReadOnly)) {
            Why = "no /proc/self/cgroup";
            return;
        }
        for (const QByteArray &line : self.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() < 3)
                continue;
            const QString path = QString::fromUtf8(fields.mid(2).join(':'));
            if (fields[1].split(',').contains("memory")) {
                Try("/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes", limit);
            } else if (fields[1].isEmpty() &&
                       QFileInfo::exists("/sys/fs/cgroup/cgroup.controllers")) {
                Try("/sys/fs/cgroup" + path, "memory.max", limit);
            }
            if (!Dir.isEmpty())
                return;
        }
        if (Why.empty())
            Why = "no memory cgroup controller";
    }
    ~TMemoryCgroup() {
        if (!Dir.isEmpty())
            rmdir(QFile::encodeName(Dir).constData());
    }

    QString Dir;
    std::string Why;

private:
    void Try(const QString &parent, const char *limitFile, std::uint64_t limit) {
        const QString dir = parent + "/dizerivuz-test-" + QString::number(getpid());
        if (mkdir(QFile::encodeName(dir).constData(), 0755) != 0) {
            Why = "cannot make a cgroup in " + parent.toStdString() + ": " + std::strerror(errno);
            return;
        }
        QFile file(dir + "/" + limitFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::number(qulonglong(limit))) < 0 || !file.flush()) {
            Why = "cannot limit the memory of a cgroup in " + parent.toStdString();
            file.close();
            rmdir(QFile::encodeName(dir).constData());
            return;
        }
        Dir = dir;
    }
};

// In a cgroup of 512 MiB whose page cache holds 400 MiB of a file just written, a picture
// whose grids take 150 MiB loads, by name and through a pipe: the kernel gives the cache back.
TEST(SnapshotInputs, ACgroupsPageCacheLeavesRoomForAPicture) {
    const TMemoryCgroup cgroup(512 * MiB);
    if (cgroup.Dir.isEmpty())
        GTEST_SKIP() << "no memory cgroup can be made here: " << cgroup.Why;
    TFolder folder;
    std::vector<std::vector<std::uint32_t>> rows(1400, std::vector<std::uint32_t>(1400));
    for (int y = 0; y < 1400; ++y)
        for (int x = 0; x < 1400; ++x)
            rows[y][x] = static_cast<std::uint32_t>((x * 3) % 256 << 16 | y % 256 << 8 | 40);
    const QString picture = folder.Write("picture.bmp", Rgb24(rows).Bytes());
    const TRun run =
        dizerivuz::RunCommand({"sh", "-c",
                               R"(echo $$ >"$1/cgroup.procs" || exit 1
            dd if=/dev/zero of="$2" bs=1M count=400 conv=fsync status=none || exit 1
            "$3" --format ply "$4" /dev/null; echo "named $?"
            "$3" --format ply - /dev/null <"$4"; echo "piped $?"
            cat "$4" | "$3" --format ply - /dev/null; echo "pipe $?"
            rm -f "$2")",
                               "sh", cgroup.Dir, folder.Path("cache"), DIZERIVUZ_SNAPSHOT, picture},
                              {});
    EXPECT_EQ(run.Out, "named 0\npiped 0\npipe 0\n") << run.Err.toStdString();
}

// From a quarter of a gigabyte to eight, with the driver's own number of threads: a picture, or
// a message and exit 1, never a signal.
TEST(SnapshotInputs, DrawsOrSaysWhyUnderEveryAddressSpaceLimit) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TFolder folder;
    const QString picture = folder.Write("hill.bmp", Hill());
    for (const int mib : {256, 384, 512, 768, 1024, 1536, 2048, 2560, 3072, 4096, 8192}) {
        for (const QStringList &size : {QStringList{}, QStringList{"--size", "4096x4096"}}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB " + size.join(' ').toStdString());
            const QString out = folder.Path("out.png");
            const QString limit = "--as=" + QString::number(qint64(mib) << 20);
            const TRun run = Snapshot(size + QStringList{picture, out}, nullptr,
                                      {"env", "-u", "LP_NUM_THREADS", "prlimit", limit});
            ASSERT_TRUE(run.Exited) << run.Err.toStdString();
            ExpectOwnLines(run);
            if (run.ExitCode == 0) {
                EXPECT_FALSE(QImage(out, "PNG").isNull());
            } else {
                EXPECT_EQ(run.ExitCode, 1);
                EXPECT_FALSE(run.Err.isEmpty());
            }
            QFile::remove(out);
        }
    }
}

} // namespace
