// dizerivuz-snapshot as a process on inputs other than a plain picture file: standard input,
// pipes and FIFOs, broken files, pictures that claim more than they hold, and address-space
// limits. Every line it prints on standard error begins with its name, and it never ends by a
// signal.
#include "AddressSpaceLimit.h"
#include "BrokenFiles.h"
#include "ChildProcess.h"
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <chrono>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace fixtures;

using dizerivuz::TSnapshotRun;
using TRun = TSnapshotRun;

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
