// What a load may take and read: memory claims checked before anything big is allocated, one
// read of the file however it changes meanwhile, streams read whole within the same limits, and
// nothing that could make the viewer wait.
#include "AddressSpaceLimit.h"
#include "Bitmap.h"
#include "BrokenFiles.h"
#include "Loader.h"
#include "PictureWriters.h"
#include "Process.h"
#include "TestPictures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dizerivuz;
using namespace fixtures;

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

struct TChildLoad {
    bool Refused = false;
    std::string Reason;
    std::uint64_t AddressSpaceGrowth = 0; // the peak of address space over where it started
};

// Loads the file in a child process whose address space is held to a few MiB above what it uses.
TChildLoad LoadInChild(const QString &file) {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const std::uint64_t start = ProcessStatusBytes("VmSize:");
        const rlimit limit{start + 8 * MiB, start + 8 * MiB};
        setrlimit(RLIMIT_AS, &limit);
        std::string report;
        try {
            TBitmap bitmap;
            THeightField field;
            const auto failure = LoadPictureFile(file, bitmap, field);
            report = failure ? "refused " + failure->Reason.toStdString() : "loaded";
        } catch (...) {
            report = "threw";
        }
        report = std::to_string(ProcessStatusBytes("VmPeak:") - start) + " " + report;
        (void)!write(channel[1], report.data(), report.size());
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    TChildLoad result;
    const std::size_t space = report.find(' ');
    if (space == std::string::npos)
        return result;
    result.AddressSpaceGrowth = std::stoull(report.substr(0, space));
    const std::string rest = report.substr(space + 1);
    result.Refused = rest.rfind("refused ", 0) == 0;
    result.Reason = result.Refused ? rest.substr(8) : rest;
    return result;
}

// 64 bytes that claim gigabytes: refused for what they claim, before any of it is allocated.
TEST(LoadLimits, TinyRunLengthClaimsAreRefusedWithoutTakingTheirMemory) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TFolder folder;
    const struct {
        std::int32_t Width, Height;
        const char *Reason;
    } claims[] = {
        {6000, 6000,
         "the run-length picture claims 6000 x 6000 pixels, but its 6 bytes of data "
         "can reach at most 765 columns and 256 rows"},
        {16777216, 1,
         "the run-length picture claims 16777216 x 1 pixels, but its 6 bytes of "
         "data can reach at most 765 columns and 256 rows"},
    };
    for (const auto &claim : claims) {
        const TBytes bytes = TinyRunLengthClaim(claim.Width, claim.Height);
        ASSERT_EQ(bytes.size(), 64u);
        const QString file = folder.Write("claim.bmp", bytes);
        const TChildLoad load = LoadInChild(file);
        EXPECT_TRUE(load.Refused) << load.Reason;
        EXPECT_EQ(load.Reason, file.toStdString() + ": " + claim.Reason);
        EXPECT_LT(load.AddressSpaceGrowth, 4 * MiB);
    }
}

std::uint32_t Crc32(const QByteArray &bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

void PutBig32(QByteArray &bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage SmallPicture() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

// A header that claims a picture of gigapixels in a file of a few hundred bytes, of every kind.
std::vector<std::pair<QString, std::string>> LyingHeaders(const TFolder &folder) {
    std::vector<std::pair<QString, std::string>> files;
    const std::string tooLarge = "too large for memory: ";
    // PNG: the size in IHDR, its checksum made good.
    const QString png = folder.Path("claim.png");
    EXPECT_TRUE(WritePng(png, SmallPicture()));
    QByteArray bytes = FileBytes(png);
    PutBig32(bytes, 16, 100000);
    PutBig32(bytes, 20, 100000);
    PutBig32(bytes, 29, Crc32(bytes.mid(12, 17)));
    files.push_back({folder.Write("claim.png", TBytes(bytes.begin(), bytes.end())), tooLarge});
    // JPEG: the size in the start of frame, as large as the format allows.
    const QString jpeg = folder.Path("claim.jpg");
    EXPECT_TRUE(WriteJpeg(jpeg, SmallPicture()));
    bytes = FileBytes(jpeg);
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(frame, 0);
    for (const qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = static_cast<char>(0xFD);
        bytes[at + 1] = static_cast<char>(0xE8);
    }
    files.push_back({folder.Write("claim.jpg", TBytes(bytes.begin(), bytes.end())), tooLarge});
    // WebP: a lossless picture's 14-bit sides, both at their largest.
    const QString webp = folder.Path("claim.webp");
    EXPECT_TRUE(WriteWebp(webp, SmallPicture()));
    bytes = FileBytes(webp);
    EXPECT_EQ(bytes.mid(12, 4), QByteArray("VP8L"));
    const std::uint32_t sides = 0x3FFF | 0x3FFFu << 14;
    for (int i = 0; i < 4; ++i)
        bytes[21 + i] =
            static_cast<char>((static_cast<unsigned char>(bytes[21 + i]) & (i == 3 ? 0xF0 : 0)) |
                              (sides >> (8 * i) & 0xFF));
    files.push_back({folder.Write("claim.webp", TBytes(bytes.begin(), bytes.end())), tooLarge});
    // TIFF: one directory, one Deflate strip of 16 bytes for 100000 x 100000 grey pixels.
    TBytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::uint32_t entries[][4] = {{256, 4, 1, 100000}, {257, 4, 1, 100000}, {258, 3, 1, 8},
                                        {259, 3, 1, 8},      {262, 3, 1, 1},      {273, 4, 1, 134},
                                        {277, 3, 1, 1},      {278, 4, 1, 100000}, {279, 4, 1, 16}};
    Append16(tiff, 9);
    for (const auto &e : entries) {
        Append16(tiff, e[0]);
        Append16(tiff, e[1]);
        Append32(tiff, e[2]);
        Append32(tiff, e[3]);
    }
    Append32(tiff, 0);
    EXPECT_EQ(tiff.size(), 122u);
    tiff.resize(150, 0x55);
    files.push_back({folder.Write("claim.tif", tiff), tooLarge});
    // PNM: raw rows the file cannot hold; plain samples that could be anywhere.
    const std::string raw = "P6\n100000 100000\n255\n0123456789abcdef";
    files.push_back({folder.Write("claim.ppm", TBytes(raw.begin(), raw.end())),
                     "the pixel data is cut short: the file ends at byte 37 of the "
                     "30000000021 its rows need"});
    const std::string plain = "P3\n100000 100000\n255\n1 2 3\n";
    files.push_back(
        {folder.Write("claim plain.ppm", TBytes(plain.begin(), plain.end())), tooLarge});
    return files;
}

// Headers of every kind that claim gigapixels are refused for what they claim, before any of it
// is allocated.
TEST(LoadLimits, TinyClaimsOfEveryKindAreRefusedWithoutTakingTheirMemory) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    TFolder folder;
    for (const auto &[file, reason] : LyingHeaders(folder)) {
        const TChildLoad load = LoadInChild(file);
        EXPECT_TRUE(load.Refused) << file.toStdString() << ": " << load.Reason;
        EXPECT_EQ(load.Reason.rfind(file.toStdString() + ": " + reason, 0), 0u) << load.Reason;
        EXPECT_LT(load.AddressSpaceGrowth, 4 * MiB) << file.toStdString();
    }
}

// The sparse form stays legal: a stream that can reach every row and column of its picture.
TEST(LoadLimits, SparseRunLengthPictureWithinItsReachLoads) {
    TFolder folder;
    TBmp bmp;
    bmp.Width = 765, bmp.Height = 256, bmp.Bits = 8, bmp.Compression = 1;
    bmp.ColorsUsed = 2;
    bmp.Palette = {10, 20, 30, 0, 40, 50, 60, 0};
    bmp.Pixels = {1, 1, 0, 0, 0, 1}; // one pixel, end of line, end of bitmap
    TBitmap bitmap;
    ASSERT_NO_THROW(bitmap.LoadFromFile(folder.Write("sparse.bmp", bmp.Bytes())));
    EXPECT_EQ(bitmap.Width(), 765);
    EXPECT_EQ(bitmap.Pixel(0, 255).R, 60);
    EXPECT_EQ(bitmap.Pixel(764, 0).R, 30);
    for (const auto &[width, height] : {std::pair{766, 256}, {765, 257}}) {
        bmp.Width = width, bmp.Height = height;
        EXPECT_THROW(bitmap.LoadFromFile(folder.Write("far.bmp", bmp.Bytes())), TBitmapError)
            << width << " x " << height;
    }
}

// Every sense of memory is asked, and the reason names the one that ran out, with the figures.
TEST(LoadLimits, ClaimIsCheckedInEverySenseOfMemory) {
    TMemoryClaim claim;
    claim.File = 64;
    claim.Picture = 4 * MiB;
    claim.Grids = 76 * MiB;
    claim.Graphics.Need = {300 * MiB, 100 * MiB};
    const std::uint64_t heap = claim.File + claim.Picture + claim.Grids;
    const struct {
        TMemoryRoom Room;
        const char *Mentions; // empty: the claim fits
    } cases[] = {
        {TMemoryRoom{}, ""},
        {TMemoryRoom{heap + 300 * MiB}, ""},
        {[&] {
             TMemoryRoom r;
             r.Physical = heap + 100 * MiB - 1;
             return r;
         }(),
         "of memory available"},
        {[&] {
             TMemoryRoom r;
             r.AddressSpace = heap + 300 * MiB - 1;
             return r;
         }(),
         "of address space left under its limit (ulimit -v)"},
        {[&] {
             TMemoryRoom r;
             r.Data = 1 * MiB;
             return r;
         }(),
         "of data segment left under its limit (ulimit -d)"},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> refused = RefuseClaim(claim, c.Room);
        if (!*c.Mentions) {
            EXPECT_FALSE(refused.has_value()) << *refused;
            continue;
        }
        ASSERT_TRUE(refused.has_value()) << c.Mentions;
        EXPECT_NE(refused->find(c.Mentions), std::string::npos) << *refused;
        EXPECT_NE(refused->find("4.0 MiB for the picture, 76 MiB for the grids"), std::string::npos)
            << *refused;
    }
    EXPECT_EQ(FormatBytes(64), "64 bytes");
    EXPECT_EQ(FormatBytes(3 * MiB / 2), "1.5 MiB");
    EXPECT_EQ(FormatBytes(std::uint64_t{3} << 30), "3.0 GiB");
}

// Under a cgroup limit, what the kernel can take back without swapping (the page cache not
// mapped by programs, reclaimable slab) counts as free, in v2 and v1, at every level of the tree.
TEST(LoadLimits, ACgroupsPageCacheCountsAsFree) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        const QString path = root.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const auto mib = [](std::uint64_t n) { return QByteArray::number(qulonglong(n * MiB)); };
    write("self-v2", "0::/app/run\n");
    write("app/memory.max", mib(4096));
    write("app/memory.current", mib(1024));
    write("app/run/memory.max", mib(2048));
    write("app/run/memory.current", mib(1900));
    write("app/run/memory.stat", "anon " + mib(300) + "\nfile " + mib(1600) + "\nfile_mapped " +
                                     mib(100) + "\ninactive_file " + mib(1200) + "\nactive_file " +
                                     mib(400) + "\nslab_reclaimable " + mib(20) + "\n");
    write("self-v2-unlimited", "0::/app\n");
    write("self-v1", "5:cpu,cpuacct:/other\n4:memory:/job\n");
    write("memory/job/memory.limit_in_bytes", mib(1024));
    write("memory/job/memory.usage_in_bytes", mib(900));
    write("memory/job/memory.stat",
          "cache " + mib(560) + "\ninactive_file " + mib(1) + "\ntotal_inactive_file " + mib(500) +
              "\ntotal_active_file " + mib(100) + "\ntotal_mapped_file " + mib(50) + "\n");
    write("memory/memory.limit_in_bytes", "9223372036854771712");
    write("memory/memory.usage_in_bytes", mib(8192));
    write("self-none", "");
    const struct {
        const char *File;
        std::uint64_t Room;
    } cases[] = {
        // 2048 less 1900 used, of which 1600 - 100 + 20 can be taken back; the parent has more.
        {"self-v2", 1668 * MiB},
        {"self-v2-unlimited", 3072 * MiB},
        // 1024 less 900 used, of which 500 + 100 - 50 can be taken back; the root has no limit.
        {"self-v1", 674 * MiB},
        {"self-none", UINT64_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CgroupMemoryRoom(root.filePath(c.File).toStdString(), root.path().toStdString()),
                  c.Room)
            << c.File;
}

// Two pictures of one size whose files differ in one header byte, the compression: the same
// sixteen bytes are four rows of four indices, or a run-length stream of four runs.
TBytes FlippingPicture(bool compressed) {
    TBmp bmp;
    bmp.Width = 4, bmp.Height = 4, bmp.Bits = 8, bmp.Compression = compressed ? 1 : 0;
    bmp.ColorsUsed = 5;
    bmp.Palette.assign(4 * 5, 0);
    for (int i = 0; i < 5; ++i) {
        bmp.Palette[4 * i] = std::uint8_t(40 * i);
        bmp.Palette[4 * i + 1] = std::uint8_t(7 * i);
        bmp.Palette[4 * i + 2] = 99;
    }
    bmp.Pixels = {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 1};
    return bmp.Bytes();
}

// The header flips between the two pictures while the file is loaded, thousands of times: each
// load gives one of the two whole, or a refusal, never pixels nobody wrote. The loads go on
// until a flip has reached one (the other picture read, or the change refused), so that the
// test is known to have raced the writer.
TEST(LoadLimits, FileChangingWhileItLoadsGivesOneWholePictureOrARefusal) {
    TFolder folder;
    const TBytes plain = FlippingPicture(false), runs = FlippingPicture(true);
    ASSERT_EQ(plain.size(), runs.size());
    std::size_t at = 0;
    while (plain[at] == runs[at])
        ++at;
    ASSERT_EQ(at, 30u);
    const QString file = folder.Write("flip.bmp", plain);
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.Write("plain.bmp", plain));
    const QImage plainImage = bitmap.Image();
    bitmap.LoadFromFile(folder.Write("runs.bmp", runs));
    const QImage runsImage = bitmap.Image();
    ASSERT_NE(plainImage, runsImage);

    const int fd = open(QFile::encodeName(file).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> flips{0};
    std::thread flipper([&] {
        for (bool compressed = true; !stop; compressed = !compressed) {
            const unsigned char byte = compressed ? runs[at] : plain[at];
            if (pwrite(fd, &byte, 1, static_cast<off_t>(at)) == 1)
                ++flips;
        }
    });
    int plainLoads = 0, runLoads = 0, refused = 0, other = 0, loads = 0;
    constexpr int LeastLoads = 4000, MostLoads = 100000;
    for (; loads < MostLoads && (loads < LeastLoads || runLoads + refused == 0); ++loads) {
        try {
            bitmap.LoadFromFile(file);
            const QImage &image = bitmap.Image();
            if (image == plainImage)
                ++plainLoads;
            else if (image == runsImage)
                ++runLoads;
            else
                ++other;
        } catch (const TBitmapError &) {
            ++refused;
        }
    }
    stop = true;
    flipper.join();
    close(fd);
    EXPECT_EQ(other, 0) << plainLoads << " plain, " << runLoads << " run-length, " << refused
                        << " refused, " << flips << " flips";
    EXPECT_EQ(plainLoads + runLoads + refused, loads);
    EXPECT_GT(flips, 0);
    EXPECT_GT(runLoads + refused, 0) << "no flip of the header ever reached a load";
}

// A writer thread for a FIFO: opens it (waiting for the reader), writes, closes.
class TFifoWriter {
public:
    TFifoWriter(const QString &fifo, TBytes bytes)
        : Thread([path = QFile::encodeName(fifo), bytes = std::move(bytes)] {
              const int fd = open(path.constData(), O_WRONLY);
              if (fd < 0)
                  return;
              for (std::size_t at = 0; at < bytes.size();) {
                  const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                  if (n <= 0)
                      break;
                  at += static_cast<std::size_t>(n);
              }
              close(fd);
          }) {}
    ~TFifoWriter() { Thread.join(); }

private:
    std::thread Thread;
};

std::vector<std::vector<std::uint32_t>> Gradient(int width, int height) {
    std::vector<std::vector<std::uint32_t>> rows(height, std::vector<std::uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = static_cast<std::uint32_t>((x * 255 / width) << 16 | (y % 256) << 8 | 77);
    return rows;
}

// A stream is read whole, past the first buffer, and gives the same picture as the file.
TEST(LoadLimits, FifoIsReadWholeWhenStreamsAreAllowed) {
    signal(SIGPIPE, SIG_IGN);
    TFolder folder;
    const TBytes bytes = Rgb24(Gradient(300, 200)).Bytes();
    ASSERT_GT(bytes.size(), 2u * 65536);
    TBitmap fromFile;
    fromFile.LoadFromFile(folder.Write("picture.bmp", bytes));
    const QString fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TBitmap fromFifo;
    {
        const TFifoWriter writer(fifo, bytes);
        TLoadPolicy policy;
        policy.ReadsStreams = true;
        ASSERT_NO_THROW(fromFifo.LoadFromFile(fifo, SystemMemoryRoom, policy));
    }
    EXPECT_EQ(fromFifo.Image(), fromFile.Image());

    // Past what memory allows, the stream is refused as it grows.
    TLoadPolicy policy;
    policy.ReadsStreams = true;
    const TFifoWriter writer(fifo, bytes);
    try {
        fromFifo.LoadFromFile(
            fifo, [] { return 300 * 200 * 4 + 100000; }, policy);
        ADD_FAILURE() << "a stream larger than the room was read";
    } catch (const TBitmapError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("too large for memory: ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(fromFifo.Image().isNull());
}

// Two pictures of one size and file size, A and B.
struct TTwoPictures {
    TBytes First = Rgb24(Gradient(256, 256)).Bytes();
    TBytes Second = [] {
        auto rows = Gradient(256, 256);
        for (auto &row : rows)
            for (std::uint32_t &pixel : row)
                pixel ^= 0xFFFFFF;
        return Rgb24(rows).Bytes();
    }();
};

// Another process rewrites the file in place, over and over, a page at a time, between two
// pictures, and may stop half way at any moment, with the file open all along or opening it for
// each rewrite (as cp over it does): each load gives one of them whole or is refused for the
// change, never a mix.
TEST(LoadLimits, AFileRewrittenInPlaceWhileItLoadsIsRefusedNeverMixed) {
    TFolder folder;
    const TTwoPictures two;
    TBitmap bitmap;
    bitmap.LoadFromFile(folder.Write("first.bmp", two.First));
    const QImage first = bitmap.Image();
    bitmap.LoadFromFile(folder.Write("second.bmp", two.Second));
    const QImage second = bitmap.Image();
    ASSERT_NE(first, second);
    for (const bool keptOpen : {true, false}) {
        SCOPED_TRACE(keptOpen ? "kept open" : "opened for each rewrite");
        const QString file = folder.Write("picture.bmp", two.First);
        const QByteArray path = QFile::encodeName(file);
        const pid_t writer = fork();
        if (writer == 0) {
            int fd = open(path.constData(), O_WRONLY);
            for (bool flip = true;; flip = !flip) {
                if (!keptOpen)
                    fd = open(path.constData(), O_WRONLY);
                const TBytes &bytes = flip ? two.Second : two.First;
                for (std::size_t at = 0; at < bytes.size(); at += 4096)
                    (void)!pwrite(fd, bytes.data() + at,
                                  std::min<std::size_t>(4096, bytes.size() - at),
                                  static_cast<off_t>(at));
                if (!keptOpen)
                    close(fd);
            }
        }
        ASSERT_GT(writer, 0);
        int whole = 0, refused = 0, mixed = 0;
        std::string otherReason;
        for (int i = 0; i < 60; ++i) {
            try {
                bitmap.LoadFromFile(file);
                ++(bitmap.Image() == first || bitmap.Image() == second ? whole : mixed);
            } catch (const TBitmapError &e) {
                const std::string reason = e.what();
                if (reason == "the file changed while it was being read" ||
                    reason == "the file is being written by another program")
                    ++refused;
                else
                    otherReason = e.what();
            }
        }
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        EXPECT_EQ(mixed, 0) << whole << " whole, " << refused << " refused";
        EXPECT_EQ(otherReason, "");
        EXPECT_GT(refused, 0);
    }
}

// The picture of file plain, copied to tailed with 3 GiB of sparse tail (which costs no disk),
// loads in the room of the picture alone and gives the picture of plain.
void ExpectTailNeverRead(const QString &plain, const QString &tailed) {
    QFile::remove(tailed);
    ASSERT_TRUE(QFile::copy(plain, tailed));
    ASSERT_EQ(truncate(QFile::encodeName(tailed).constData(),
                       static_cast<off_t>(QFileInfo(plain).size() + (std::int64_t{3} << 30))),
              0);
    const TChildLoad load = LoadInChild(tailed);
    EXPECT_FALSE(load.Refused) << load.Reason;
    EXPECT_LT(load.AddressSpaceGrowth, 8 * MiB);
    TBitmap withTail, without;
    ASSERT_NO_THROW(withTail.LoadFromFile(tailed));
    without.LoadFromFile(plain);
    EXPECT_EQ(withTail.Image(), without.Image());
    QFile::remove(tailed);
}

// Gigabytes past a picture's pixel data (a sparse tail, which costs no disk) are never read: the
// picture loads in the room of the picture alone, as the file without the tail does; through a
// stream too, which is left once the picture is whole.
TEST(LoadLimits, BytesPastThePixelDataAreNeverRead) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    signal(SIGPIPE, SIG_IGN);
    TFolder folder;
    TBmp runs;
    runs.Width = 100, runs.Height = 100, runs.Bits = 8, runs.Compression = 1, runs.ColorsUsed = 2;
    runs.Palette = {10, 20, 30, 0, 40, 50, 60, 0};
    for (int y = 0; y < 100; ++y)
        runs.Pixels.insert(runs.Pixels.end(), {std::uint8_t(50 + y % 2), 1, 0, 0});
    runs.Pixels.insert(runs.Pixels.end(), {0, 1});
    const struct {
        const char *What;
        TBytes Bytes;
    } pictures[] = {{"24-bit", Rgb24(Gradient(100, 100)).Bytes()}, {"run-length", runs.Bytes()}};
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.What);
        ExpectTailNeverRead(folder.Write("plain.bmp", picture.Bytes), folder.Path("tailed.bmp"));
    }

    TBytes streamed = pictures[0].Bytes;
    const std::size_t pictureBytes = streamed.size();
    streamed.resize(pictureBytes + 64 * MiB, 0x5A);
    const QString fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TLoadPolicy policy;
    policy.ReadsStreams = true;
    TBitmap fromFifo, fromFile;
    fromFile.LoadFromFile(folder.Write("plain.bmp", pictures[0].Bytes));
    {
        const TFifoWriter writer(fifo, streamed);
        const std::uint64_t room = pictureBytes + 100 * 100 * 4 + MiB;
        EXPECT_NO_THROW(fromFifo.LoadFromFile(
            fifo, [room] { return room; }, policy));
        // The reader is gone: the writer stops at its next write.
    }
    EXPECT_EQ(fromFifo.Image(), fromFile.Image());
}

// Every other kind is read no further either (PNG to its end chunk, JPEG to its end marker,
// WebP to its RIFF size, raw PNM to its rows, plain PNM to its last sample, TIFF to the furthest
// of its directory, the values that lie apart from it and its strips or tiles, wherever the
// directory lies): gigabytes after one cost nothing, and a stream is left once it is whole.
TEST(LoadLimits, BytesPastTheEndOfEveryKindAreNeverRead) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    signal(SIGPIPE, SIG_IGN);
    TFolder folder;
    QImage image(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) % 256));
    TJpegOptions progressive;
    progressive.Progressive = true;
    TWebpOptions lossy;
    lossy.Lossless = false;
    TTiffOptions lzw;
    lzw.Compression = TTiffCompression::Lzw;
    TTiffOptions tiles;
    tiles.Tiled = true, tiles.BigEndian = true, tiles.Bits = 16;
    TTiffOptions planes;
    planes.Planes = true, planes.Compression = TTiffCompression::Deflate;
    const struct {
        const char *Name;
        std::function<bool(const QString &)> Write;
    } kinds[] = {
        {"PNG", [&](const QString &path) { return WritePng(path, image); }},
        {"JPEG", [&](const QString &path) { return WriteJpeg(path, image); }},
        {"progressive JPEG",
         [&](const QString &path) { return WriteJpeg(path, image, progressive); }},
        {"WebP", [&](const QString &path) { return WriteWebp(path, image); }},
        {"lossy WebP", [&](const QString &path) { return WriteWebp(path, image, lossy); }},
        {"PPM", [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '6')); }},
        {"PGM of 16 bits",
         [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '5', 65535)); }},
        {"plain PBM", [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '1')); }},
        {"plain PGM of 16 bits",
         [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '2', 65535)); }},
        {"plain PPM", [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '3')); }},
        {"TIFF in strips", [&](const QString &path) { return WriteTiff(path, image); }},
        {"TIFF in LZW strips", [&](const QString &path) { return WriteTiff(path, image, lzw); }},
        {"big-endian TIFF in tiles of 16 bits",
         [&](const QString &path) { return WriteTiff(path, image, tiles); }},
        {"TIFF in Deflate planes",
         [&](const QString &path) { return WriteTiff(path, image, planes); }},
    };
    const QString fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const QString plain = folder.Path("plain");
        ASSERT_TRUE(kind.Write(plain));
        ExpectTailNeverRead(plain, folder.Path("tailed"));

        // Through a stream, 64 MiB past the picture, in the room of the picture alone.
        QByteArray streamed = FileBytes(plain);
        const std::uint64_t room =
            static_cast<std::uint64_t>(streamed.size()) + 100 * 100 * 8 + 2 * MiB;
        streamed.append(QByteArray(64 * MiB, '\x5A'));
        TBitmap fromFile, fromFifo;
        fromFile.LoadFromFile(plain);
        TLoadPolicy policy;
        policy.ReadsStreams = true;
        {
            const TFifoWriter writer(fifo, TBytes(streamed.begin(), streamed.end()));
            EXPECT_NO_THROW(fromFifo.LoadFromFile(
                fifo, [room] { return room; }, policy));
        }
        EXPECT_EQ(fromFifo.Image(), fromFile.Image());
    }
}

// A file cut shorter while it is read, of a kind whose end shows only at its end (a PNG's end
// chunk): the read stops where the file now ends and the load is refused for the change; it
// never waits for bytes that will not come.
TEST(LoadLimits, AFileCutShorterWhileItIsReadIsRefused) {
    TFolder folder;
    const QImage image = TestImage(Noise({300, 200}, 5));
    const QString file = folder.Path("shrinking.png");
    ASSERT_TRUE(WritePng(file, image));
    ASSERT_GT(QFileInfo(file).size(), 2 * 65536);
    int reports = 0;
    TLoadPolicy policy;
    policy.Progress = [&](TLoadPhase phase, double) {
        // Once the first bytes are in: the file loses its second half.
        if (phase == TLoadPhase::Reading && ++reports == 2) {
            ASSERT_EQ(truncate(QFile::encodeName(file).constData(), 100000), 0);
        }
    };
    TBitmap bitmap;
    try {
        bitmap.LoadFromFile(file, SystemMemoryRoom, policy);
        ADD_FAILURE() << "a file cut short meanwhile was loaded";
    } catch (const TBitmapError &e) {
        EXPECT_EQ(std::string(e.what()), "the file changed while it was being read");
    }
    EXPECT_TRUE(bitmap.Image().isNull());
}

// Every kind is read whole from a stream, past its first buffer, and gives the picture of its
// file; a TIFF, whose header is read from the whole file, too.
TEST(LoadLimits, EveryKindIsReadWholeFromAStream) {
    signal(SIGPIPE, SIG_IGN);
    TFolder folder;
    // Noise, so that even the compressed kinds take more than the first buffer.
    const QImage image = TestImage(Noise({300, 200}, 1));
    const struct {
        const char *Name;
        std::function<bool(const QString &)> Write;
    } kinds[] = {
        {"PNG", [&](const QString &path) { return WritePng(path, image); }},
        {"JPEG",
         [&](const QString &path) {
             return WriteJpeg(path, image, {false, false, false, 100, 0});
         }},
        {"TIFF", [&](const QString &path) { return WriteTiff(path, image); }},
        {"WebP", [&](const QString &path) { return WriteWebp(path, image); }},
        {"PPM", [&](const QString &path) { return WriteBytes(path, PnmBytes(image, '6')); }},
    };
    const QString fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TLoadPolicy policy;
    policy.ReadsStreams = true;
    for (const auto &kind : kinds) {
        const QString file = folder.Path(kind.Name);
        ASSERT_TRUE(kind.Write(file)) << kind.Name;
        const QByteArray bytes = FileBytes(file);
        ASSERT_GT(bytes.size(), 65536) << kind.Name;
        TBitmap fromFile, fromFifo;
        ASSERT_NO_THROW(fromFile.LoadFromFile(file)) << kind.Name;
        {
            const TFifoWriter writer(fifo, TBytes(bytes.begin(), bytes.end()));
            ASSERT_NO_THROW(fromFifo.LoadFromFile(fifo, SystemMemoryRoom, policy)) << kind.Name;
        }
        EXPECT_EQ(fromFifo.Image(), fromFile.Image()) << kind.Name;
    }
}

// Without streams (the viewer) a FIFO with no writer is refused at once, not waited on; so are
// the crafted and suite files, each with its reason.
TEST(LoadLimits, EveryRefusalHasItsReason) {
    TFolder folder;
    const QString fifo = folder.Path("fifo.bmp");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::vector<TBrokenFile> files = BrokenFiles(folder, QStringLiteral(DIZERIVUZ_BMPSUITE));
    files.push_back({"FIFO", fifo, "not a regular file: it is a FIFO (named pipe)",
                     "Это канал, а не обычный файл: загружаются только обычные файлы."});
    files.push_back({"missing", folder.Path("missing.bmp"), "no such file", ""});
    for (const TBrokenFile &file : files) {
        TBitmap bitmap;
        THeightField field;
        const auto failure = LoadPictureFile(file.Path, bitmap, field);
        ASSERT_TRUE(failure.has_value()) << file.What;
        const std::string reason = failure->Reason.toStdString();
        EXPECT_EQ(reason.rfind(file.Path.toStdString() + ": " + file.Reason, 0), 0u)
            << file.What << ": " << reason;
        EXPECT_EQ(failure->Details.toStdString(), file.Details) << file.What;
    }
}

} // namespace
