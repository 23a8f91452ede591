// dizerivuz-snapshot as a terminal user and a script meet it: --version and --help on standard
// output, usage errors with exit 2, and one form on standard error whatever happens.
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace dizerivuz {
namespace {

TEST_F(SnapshotCommand, AnswersVersionAndHelpOnStandardOutput) {
    const TRun version = Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, QStringLiteral("dizerivuz-snapshot " DIZERIVUZ_PROJECT_VERSION "\n"));
    EXPECT_TRUE(version.Err.isEmpty()) << version.Err.toStdString();

    const TRun help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.startsWith("Usage: ")) << help.Out.toStdString();
    for (const char *word : {"--version", "--fit", "--distance", "/dev/fd/N"})
        EXPECT_TRUE(help.Out.contains(word)) << word;
    EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();

    // An answer that cannot be given is no success.
    const TRun full = Shell(R"("$1" --help >/dev/full)", {});
    EXPECT_EQ(full.ExitCode, 1);
    EXPECT_EQ(full.Err, "dizerivuz-snapshot: cannot write to standard output: No space left on "
                        "device\n");
}

// Every way a run can end, each line it prints on standard error after the program's name: usage
// errors, a load failure and its reason, no OpenGL, a write failure, an output that is the
// picture, a picture too small to draw, a relief past the far plane.
TEST_F(SnapshotCommand, EveryLineOnStandardErrorBeginsWithTheProgramsName) {
    QImage tiny(4, 4, QImage::Format_RGB888);
    tiny.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(tiny.save(Path("tiny.bmp"), "BMP"));
    QFile broken(Path("broken.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM not a bitmap");
    broken.close();
    ASSERT_TRUE(QFile::copy(Picture(), Path("picture")));
    const QString out = Path("out.png");
    const QStringList noDriver{"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"};
    const struct {
        const char *What;
        QStringList Arguments;
        QStringList Environment;
        int ExitCode;     // -1: either way
        const char *Says; // in one of the lines
    } cases[] = {
        {"an unknown option", {"--bogus", Picture(), out}, {}, 2, "--help"},
        {"one file", {Picture()}, {}, 2, "--help"},
        {"--fit with --distance", {"--fit", "--distance", "300", Picture(), out}, {}, 2, "--fit"},
        {"a value out of range", {"--distance", "100001", Picture(), out}, {}, 2, "--distance"},
        {"a missing file", {Path("missing.bmp"), out}, {}, 1, "не найден"},
        {"a broken file", {broken.fileName(), out}, {}, 1, "Ошибка во время загрузки файла"},
        {"no OpenGL", {Picture(), out}, noDriver, 1, "no headless OpenGL context"},
        // Mesa's loader has its own words for this, in its own form.
        {"no driver where Mesa looks",
         {Picture(), out},
         {"LIBGL_DRIVERS_PATH=/nonexistent"},
         -1,
         ""},
        {"a full device",
         {Picture(), "/dev/full", "--size", "64x48"},
         {},
         1,
         "No space left on device"},
        {"the picture as output",
         {Path("picture"), Path("picture")},
         {},
         1,
         "it is the input picture itself"},
        {"a picture too small", {Path("tiny.bmp"), out}, {}, 0, "below 6x6: nothing was drawn"},
        {"past the far plane", {"--distance", "20000", Picture(), out}, {}, 0, "far plane"},
    };
    for (const auto &c : cases) {
        QFile::remove(out);
        const TRun run = Run(c.Arguments, c.Environment);
        if (c.ExitCode >= 0) {
            EXPECT_EQ(run.ExitCode, c.ExitCode) << c.What << ": " << run.Err.toStdString();
        }
        EXPECT_TRUE(run.Out.isEmpty()) << c.What;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Says)))
            << c.What << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.isEmpty() || run.Err.endsWith('\n')) << c.What;
        for (const QString &line : run.Err.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("dizerivuz-snapshot: "))
                << c.What << ": " << line.toStdString();
        // A run that fails writes nothing; one that notices still writes its picture.
        EXPECT_EQ(QFileInfo::exists(out), c.ExitCode == 0 && c.Arguments.contains(out)) << c.What;
    }
}

} // namespace
} // namespace dizerivuz
