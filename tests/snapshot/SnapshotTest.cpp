#include "Snapshot.h"

#include "ChildProcess.h"
#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "HeadlessFrame.h"
#include "HeadlessPanes.h"
#include "Loader.h"
#include "SnapshotCommand.h"
#include "Texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

TEST(SnapshotArguments, DefaultsAreTheSlidersStartValues) {
    const TSnapshotArguments parsed = ParseSnapshotArguments({"in.bmp", "out.png"});
    ASSERT_TRUE(parsed.Options) << parsed.UsageError.toStdString();
    const TSnapshotOptions &o = *parsed.Options;
    EXPECT_EQ(o.Picture, "in.bmp");
    EXPECT_EQ(o.Output, "out.png");
    EXPECT_EQ(o.Width, 1280);
    EXPECT_EQ(o.Height, 960);
    EXPECT_EQ(o.Camera.Distance, 200);
    EXPECT_EQ(o.Camera.AngleY, 20);
    EXPECT_EQ(o.Camera.AngleX, 40);
    EXPECT_EQ(o.Pane, 0);
}

TEST(SnapshotArguments, TakesEveryOptionAtTheEndsOfItsRange) {
    struct TCase {
        QStringList Arguments;
        int Width, Height, Distance, AngleY, AngleX, Pane;
    };
    const TCase cases[] = {
        {{"--size", "24x24", "--distance", "20", "--rotate-y", "0", "--rotate-x", "0", "--pane",
          "1", "a.bmp", "b.png"},
         24,
         24,
         20,
         0,
         0,
         1},
        {{"a.bmp", "--size=8192x8192", "--distance=100000", "--rotate-y=359", "--rotate-x=359",
          "--pane=4", "b.png"},
         8192,
         8192,
         100000,
         359,
         359,
         4},
        {{"--size", "640x24", "--rotate-x", "7", "a.bmp", "b.png"}, 640, 24, 200, 20, 7, 0},
    };
    for (const TCase &c : cases) {
        const TSnapshotArguments parsed = ParseSnapshotArguments(c.Arguments);
        ASSERT_TRUE(parsed.Options)
            << c.Arguments.join(' ').toStdString() << ": " << parsed.UsageError.toStdString();
        const TSnapshotOptions &o = *parsed.Options;
        EXPECT_EQ(o.Picture, "a.bmp");
        EXPECT_EQ(o.Output, "b.png");
        EXPECT_EQ(o.Width, c.Width);
        EXPECT_EQ(o.Height, c.Height);
        EXPECT_EQ(o.Camera.Distance, c.Distance);
        EXPECT_EQ(o.Camera.AngleY, c.AngleY);
        EXPECT_EQ(o.Camera.AngleX, c.AngleX);
        EXPECT_EQ(o.Pane, c.Pane);
    }
}

// The distance goes past the viewer's slider, which keeps its own range; --fit chooses it.
TEST(SnapshotArguments, DistanceReachesPastTheSliderOrIsFitted) {
    EXPECT_EQ(DistanceRange.Maximum, 600);
    const TSnapshotArguments far = ParseSnapshotArguments({"--distance", "601", "a.bmp", "b.png"});
    ASSERT_TRUE(far.Options) << far.UsageError.toStdString();
    EXPECT_EQ(far.Options->Camera.Distance, 601);
    EXPECT_FALSE(far.Options->Fit);
    const TSnapshotArguments fit = ParseSnapshotArguments({"a.bmp", "--fit", "b.png"});
    ASSERT_TRUE(fit.Options) << fit.UsageError.toStdString();
    EXPECT_TRUE(fit.Options->Fit);
}

TEST(SnapshotArguments, RejectsValuesOutsideTheirRanges) {
    const struct {
        QStringList Arguments;
        const char *Mentions;
    } cases[] = {
        {{"--distance", "19"}, "--distance"},
        {{"--distance", "100001"}, "--distance"},
        {{"--fit", "--distance", "300"}, "--fit"},
        {{"--distance", "300", "--fit"}, "--fit"},
        {{"--distance", "-5"}, "--distance"},
        {{"--distance", "2e2"}, "--distance"},
        {{"--distance", ""}, "--distance"},
        {{"--rotate-y", "360"}, "--rotate-y"},
        {{"--rotate-x", "-1"}, "--rotate-x"},
        {{"--rotate-x", "12.5"}, "--rotate-x"},
        {{"--rotate-y", "99999999999"}, "--rotate-y"},
        {{"--size", "23x100"}, "--size"},
        {{"--size", "100x8193"}, "--size"},
        {{"--size", "640"}, "--size"},
        {{"--size", "640x480x2"}, "--size"},
        {{"--size", " 640x480"}, "--size"},
        {{"--pane", "0"}, "--pane"},
        {{"--pane", "5"}, "--pane"},
        {{"--zoom", "2"}, "zoom"},
    };
    for (const auto &c : cases) {
        QStringList arguments = c.Arguments;
        arguments << "a.bmp"
                  << "b.png";
        const TSnapshotArguments parsed = ParseSnapshotArguments(arguments);
        EXPECT_FALSE(parsed.Options) << arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.UsageError.contains(c.Mentions)) << parsed.UsageError.toStdString();
    }
}

// An unknown option is named as given, in the viewer's words.
TEST(SnapshotArguments, NamesAnUnknownOptionAsTheViewerDoes) {
    const struct {
        QStringList Arguments;
        const char *Option;
    } cases[] = {
        {{"--bogus", "a.bmp", "b.png"}, "--bogus"},
        {{"a.bmp", "-x", "b.png"}, "-x"},
        {{"--zoom=2", "a.bmp", "b.png"}, "--zoom"},
        {{"--size", "64x48", "--bogus", "--zoom", "a.bmp", "b.png"}, "--bogus"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseSnapshotArguments(c.Arguments).UsageError,
                  UnknownOptionText(QString::fromLatin1(c.Option)))
            << c.Arguments.join(' ').toStdString();
}

TEST(SnapshotArguments, NeedsExactlyTwoFiles) {
    for (const QStringList &arguments :
         {QStringList{}, QStringList{"a.bmp"}, QStringList{"a.bmp", "b.png", "c.png"}})
        EXPECT_FALSE(ParseSnapshotArguments(arguments).Options) << arguments.size();
    const TSnapshotArguments help = ParseSnapshotArguments({"--help"});
    EXPECT_FALSE(help.Options);
    EXPECT_TRUE(help.UsageError.isEmpty());
    EXPECT_TRUE(help.StandardOutput.contains("--pane"));
    const TSnapshotArguments version = ParseSnapshotArguments({"a.bmp", "--version"});
    EXPECT_FALSE(version.Options);
    EXPECT_EQ(version.StandardOutput, VersionText(SnapshotProgram));
}

TEST(SnapshotArguments, RefusesOutputsNamedForAnotherPictureFormat) {
    for (const char *name :
         {"out.jpg", "OUT.JPEG", "shots/out.bmp", "a.b.webp", "out.tiff", "out.gif", ".ppm"}) {
        const TSnapshotArguments parsed = ParseSnapshotArguments({"in.bmp", name});
        EXPECT_FALSE(parsed.Options) << name;
        EXPECT_TRUE(parsed.UsageError.contains(name)) << parsed.UsageError.toStdString();
        EXPECT_TRUE(parsed.UsageError.contains("only PNG")) << parsed.UsageError.toStdString();
    }
    // The PNG goes to any other name: no extension, other data, a device, a folder's dots.
    for (const char *name :
         {"out.png", "OUT.PNG", "out", "out.dat", "/dev/stdout", "shots.jpg/out.png", "out.png."}) {
        const TSnapshotArguments parsed = ParseSnapshotArguments({"in.bmp", name});
        ASSERT_TRUE(parsed.Options) << name << ": " << parsed.UsageError.toStdString();
        EXPECT_EQ(parsed.Options->Output, name);
    }
}

TEST_F(SnapshotCommand, WritesTheFourPanesAtTheDefaultSize) {
    const TRun run = Run({Picture(), Path("out.png")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Own().isEmpty()) << run.Err.toStdString();
    const QImage image(Path("out.png"), "PNG");
    EXPECT_EQ(image.size(), QSize(1280, 960));
}

// One pane alone is the same picture as its tile of the whole window, when the sizes agree.
TEST_F(SnapshotCommand, OnePaneAloneMatchesItsTile) {
    const QStringList camera{"--distance", "70", "--rotate-y", "150", "--rotate-x", "30"};
    ASSERT_EQ(Run(QStringList{Picture(), Path("all.png"), "--size", "161x121"} + camera).ExitCode,
              0);
    const QImage all = QImage(Path("all.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(all.size(), QSize(161, 121));
    const std::array<TTile, 4> tiles = PaneTiles(161, 121);
    for (int pane = 1; pane <= 4; ++pane) {
        const TTile &t = tiles[pane - 1];
        const QString size = QString("%1x%2").arg(t.Width).arg(t.Height);
        const QString out = Path("pane.png");
        const TRun run = Run(
            QStringList{Picture(), out, "--size", size, "--pane", QString::number(pane)} + camera);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QImage alone = QImage(out).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(alone, all.copy(t.X, t.Y, t.Width, t.Height)) << "pane " << pane;
        QImage black(alone.size(), QImage::Format_RGB32);
        black.fill(qRgb(0, 0, 0));
        EXPECT_NE(alone, black) << "pane " << pane << " drew nothing";
    }
}

TEST_F(SnapshotCommand, ReportsLoadFailuresAsTheViewerDoes) {
    const QString missing = Path("missing.bmp");
    QFile broken(Path("broken.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM this is not a bitmap at all");
    broken.close();
    const struct {
        QString Picture;
        QString Message;
    } cases[] = {
        {missing, "Файл " + missing + " не найден"},
        {broken.fileName(), "Ошибка во время загрузки файла " + broken.fileName()},
    };
    // The viewer's text, then the reason, each after the program's name.
    for (const auto &c : cases) {
        const TRun run = Run({c.Picture, Path("out.png")});
        EXPECT_EQ(run.ExitCode, 1);
        const QStringList lines = run.Err.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 2) << run.Err.toStdString();
        EXPECT_EQ(lines[0], "dizerivuz-snapshot: " + c.Message);
        EXPECT_TRUE(lines[1].startsWith("dizerivuz-snapshot: " + c.Picture + ": "))
            << lines[1].toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
    }
}

TEST_F(SnapshotCommand, UsageErrorsExitWithTwoAndWriteNothing) {
    for (const QStringList &options :
         {QStringList{"--distance", "10"}, QStringList{"--rotate-x", "360"},
          QStringList{"--size", "8193x100"}, QStringList{"--pane", "7"}, QStringList{"--bogus"}}) {
        const TRun run = Run(QStringList{Picture(), Path("out.png")} + options);
        EXPECT_EQ(run.ExitCode, 2) << options.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains("--help")) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out.png")));
    }
    EXPECT_EQ(Run({Picture()}).ExitCode, 2);
}

TEST_F(SnapshotCommand, UnwritableOutputIsAnError) {
    const QString out = Path("no-such-folder/out.png");
    const TRun run = Run({Picture(), out, "--size", "64x48"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("cannot write " + out)) << run.Err.toStdString();
}

TEST_F(SnapshotCommand, ReplacesFilesWholeAndWritesDevicesInPlace) {
    const QString out = Path("out.png");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older picture");
    }
    // A full disk: the write fails and the device stays a device.
    const TRun full = Run({Picture(), "/dev/full", "--size", "64x48"});
    EXPECT_EQ(full.ExitCode, 1);
    EXPECT_TRUE(full.Err.contains("cannot write /dev/full")) << full.Err.toStdString();
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile()) << "the device was replaced";

    const TRun good = Run({Picture(), out, "--size", "64x48"});
    ASSERT_EQ(good.ExitCode, 0) << good.Err.toStdString();
    EXPECT_EQ(QImage(out, "PNG").size(), QSize(64, 48));
    EXPECT_EQ(QDir(QFileInfo(out).path()).entryList({"out.png*"}, QDir::Files).size(), 1)
        << "a temporary file was left beside the picture";
}

TEST_F(SnapshotCommand, WritesToAPipe) {
    // By the device's name, and as "-".
    for (const char *output : {"/dev/stdout", "-"}) {
        const TRun run = Run({Picture(), output, "--size", "64x48"});
        ASSERT_EQ(run.ExitCode, 0) << output << ": " << run.Err.toStdString();
        EXPECT_EQ(QImage::fromData(run.Bytes, "PNG").size(), QSize(64, 48))
            << output << ": stdout holds no PNG";
    }
    EXPECT_FALSE(QFileInfo::exists("-"));
}

TEST_F(SnapshotCommand, HelpExplainsTheOptions) {
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char *word :
         {"--size", "--distance", "--rotate-y", "--rotate-x", "--pane", "--format", "--solid",
          "PICTURE", "OUTPUT.png", ".ply", ".stl", ".obj", "PNG, JPEG", "TIFF", "WebP", "PGM",
          "2570"})
        EXPECT_TRUE(run.Out.contains(word)) << word;
}

TEST_F(SnapshotCommand, AnotherPictureFormatIsAUsageErrorAndWritesNothing) {
    const QString out = Path("out.jpg");
    const TRun run = Run({Picture(), out, "--size", "64x48"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains("only PNG")) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(Run({"--help"}).Out.contains("PNG is the one picture format written"));
}

// The help's lists of refused extensions are the ones refused: every extension listed is a
// usage error, and the refusals that users meet most are listed.
TEST(SnapshotArguments, TheHelpListsEveryRefusedExtension) {
    const QString help = ParseSnapshotArguments({"--help"}).StandardOutput;
    QStringList listed;
    bool inList = false;
    for (const QString &line : help.split('\n')) {
        if (line.endsWith("usage error:")) {
            inList = true;
            continue;
        }
        if (!inList || !line.startsWith("  ."))
            inList = false;
        else
            for (const QString &word : line.split(',', Qt::SkipEmptyParts))
                listed << word.trimmed().mid(1);
    }
    for (const char *common : {"jpg", "jpeg", "bmp", "webp", "gif", "tiff", "3mf", "off", "fbx"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(common))) << common;
    for (const QString &extension : listed) {
        const TSnapshotArguments parsed = ParseSnapshotArguments({"a.bmp", "out." + extension});
        EXPECT_FALSE(parsed.Options) << extension.toStdString() << " is listed but written";
        EXPECT_FALSE(parsed.UsageError.isEmpty()) << extension.toStdString();
    }
}

TEST_F(SnapshotCommand, DrawingFailureGivesTheViewersMessageAndWritesNothingForAnyPane) {
    for (int pane = 0; pane <= 4; ++pane) {
        THeightField field;
        field.GridWidth = field.GridHeight = 8; // dimensions without grids
        TSnapshotOptions options;
        options.Output = Path("out.png");
        options.Width = 64;
        options.Height = 48;
        options.Pane = pane;
        const TSnapshotResult result = DrawSnapshot(field, options);
        EXPECT_EQ(result.ExitCode, 1) << "pane " << pane;
        EXPECT_EQ(result.Message, "dizerivuz-snapshot: Ошибка при прорисовке изображения\n")
            << "pane " << pane;
        EXPECT_FALSE(QFileInfo::exists(options.Output)) << "pane " << pane;
    }
}

// A 3000 x 2000 picture, far wider than the slider can show: smooth hills in bright colours, so
// that every pane's relief stands out from the black background to its very edge.
QString BrightHills(const QString &file) {
    QImage image(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int v =
                64 + static_cast<int>(95 * (1 + std::sin(x / 150.0) * std::cos(y / 110.0)));
            row[3 * x] = static_cast<uchar>(v);
            row[3 * x + 1] = static_cast<uchar>(319 - v);
            row[3 * x + 2] = 128;
        }
    }
    EXPECT_TRUE(image.save(file, "BMP"));
    return file;
}

// Where a pane's relief lies: its margins to the pane's sides, in pixels, and whether the pane's
// border rows and columns are all background.
struct TFrame {
    int Left, Right, Top, Bottom;
    bool BorderClear;
};
TFrame FrameOf(const QImage &pane) {
    TFrame f{pane.width(), pane.width(), pane.height(), pane.height(), true};
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            if ((pane.pixel(x, y) & 0xFFFFFF) == 0)
                continue;
            f.Left = std::min(f.Left, x);
            f.Right = std::min(f.Right, pane.width() - 1 - x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::min(f.Bottom, pane.height() - 1 - y);
            if (x == 0 || y == 0 || x == pane.width() - 1 || y == pane.height() - 1)
                f.BorderClear = false;
        }
    return f;
}

// --fit on a 3000 x 2000 picture: in every pane, for every set of angles and pane shape, the whole
// relief is there (the border rows and columns are background) and it reaches to within 3 % of
// at least one side (the distance is not merely large).
TEST_F(SnapshotCommand, FitShowsTheWholeReliefInEveryPane) {
    const QString picture = BrightHills(Path("hills.bmp"));
    const struct {
        QStringList Options;
    } cases[] = {
        {{"--size", "1000x700"}},
        {{"--size", "900x900", "--rotate-x", "90", "--rotate-y", "0"}},
        {{"--size", "800x600", "--rotate-x", "15", "--rotate-y", "130"}},
        {{"--size", "600x800", "--pane", "3", "--rotate-x", "300", "--rotate-y", "250"}},
    };
    for (const auto &c : cases) {
        const std::string what = c.Options.join(' ').toStdString();
        const QString out = Path("fit.png");
        const TRun run = Run(QStringList{"--fit", picture, out} + c.Options);
        ASSERT_EQ(run.ExitCode, 0) << what << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Own().isEmpty()) << what << ": " << run.Err.toStdString();
        const QImage image = QImage(out, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull()) << what;
        std::vector<TTile> tiles;
        if (c.Options.contains("--pane"))
            tiles.push_back({0, 0, image.width(), image.height()});
        else
            for (const TTile &t : PaneTiles(image.width(), image.height()))
                tiles.push_back(t);
        for (const TTile &t : tiles) {
            const TFrame f = FrameOf(image.copy(t.X, t.Y, t.Width, t.Height));
            const std::string pane =
                what + " pane at " + std::to_string(t.X) + "," + std::to_string(t.Y);
            EXPECT_TRUE(f.BorderClear) << pane << ": the relief is cut off";
            const double nearest =
                std::min({f.Left / double(t.Width), f.Right / double(t.Width),
                          f.Top / double(t.Height), f.Bottom / double(t.Height)});
            EXPECT_LE(nearest, 0.03) << pane << ": margins " << f.Left << " " << f.Right << " "
                                     << f.Top << " " << f.Bottom;
        }
    }
}

// A relief that even the fitted distance puts past the far plane is drawn cut off, and the run
// says so; so does a distance chosen past it.
TEST_F(SnapshotCommand, AReliefPastTheFarPlaneIsNoticed) {
    QImage strip(16000, 8, QImage::Format_RGB888);
    strip.fill(qRgb(150, 160, 170));
    ASSERT_TRUE(strip.save(Path("strip.bmp"), "BMP"));
    const struct {
        QStringList Arguments;
        bool Noticed;
    } cases[] = {
        {{"--fit", Path("strip.bmp")}, true},
        {{"--fit", Picture()}, false},
        {{"--distance", "20000", Picture()}, true},
        {{"--distance", "9000", Picture()}, false},
    };
    for (const auto &c : cases) {
        const TRun run = Run(c.Arguments + QStringList{Path("out.png"), "--size", "160x120"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Err.contains("past the far plane at 10000: the part beyond it is not drawn"),
                  c.Noticed)
            << c.Arguments.join(' ').toStdString() << ": " << run.Err.toStdString();
        EXPECT_EQ(QImage(Path("out.png"), "PNG").size(), QSize(160, 120));
    }
}

// The frame as the viewer's frame code runs it, all four panes in turn through RunFrame on
// headless panes of the given sizes, pane i read back alone (or, for 0, all four into their
// tiles).
QImage ViewerFrame(THeightField &field, int width, int height, const TCamera &camera, int pane,
                   bool &failed) {
    const std::array<TTile, 4> tiles = PaneTiles(width, height);
    std::array<QSize, 4> sizes = THeadlessPanes::Tiled(width, height);
    if (pane != 0)
        for (int i = 0; i < 4; ++i)
            sizes[i] = pane == i + 1 ? QSize(width, height) : QSize(1, 1);
    THeadlessPanes panes(sizes);
    failed = false;
    RunFrame(panes.Bindings(), field, camera, [&failed] { failed = true; });
    if (pane != 0)
        return panes[pane - 1].ReadPixels();
    QImage picture(width, height, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i) {
        const QImage part = panes[i].ReadPixels();
        for (int row = 0; row < tiles[i].Height; ++row)
            std::memcpy(picture.scanLine(tiles[i].Y + row) + tiles[i].X * 4,
                        part.constScanLine(row), static_cast<std::size_t>(tiles[i].Width) * 4);
    }
    return picture;
}

// Whichever panes it draws and on whatever threads, the snapshot gives pixel for pixel what the
// viewer's frame gives, also when the drawing fails.
TEST_F(SnapshotCommand, DrawsExactlyWhatTheViewersFrameDraws) {
    TBitmap bitmap;
    THeightField loaded;
    ASSERT_FALSE(LoadPictureFile(Picture(), bitmap, loaded));
    THeightField broken;
    broken.GridWidth = broken.GridHeight = 8; // dimensions without grids
    const struct {
        const THeightField &Field;
        int Width, Height;
        TCamera Camera;
        int Pane;
        bool Fails;
    } cases[] = {
        {loaded, 161, 121, {70, 30, 150}, 0, false},
        {loaded, 96, 64, {40, 60, 300}, 0, false},
        {loaded, 161, 121, {70, 30, 150}, 1, false},
        {loaded, 161, 121, {70, 30, 150}, 2, false},
        {loaded, 97, 65, {55, 80, 10}, 3, false},
        {loaded, 97, 65, {55, 80, 10}, 4, false},
        {broken, 64, 48, {}, 0, true},
        {broken, 64, 48, {}, 3, true},
    };
    for (const auto &c : cases) {
        const std::string what = "pane " + std::to_string(c.Pane) + " at " +
                                 std::to_string(c.Width) + "x" + std::to_string(c.Height);
        THeightField viewerField = c.Field;
        bool viewerFailed = false;
        const QImage expected =
            ViewerFrame(viewerField, c.Width, c.Height, c.Camera, c.Pane, viewerFailed);
        EXPECT_EQ(viewerFailed, c.Fails) << what;
        for (int threads = 1; threads <= MostPanesAtOnce; ++threads) {
            const std::string on = what + " on " + std::to_string(threads) + " threads";
            THeightField field = c.Field;
            bool failed = !c.Fails;
            const QImage actual =
                RenderSnapshot(field, c.Width, c.Height, c.Camera, c.Pane, failed, threads);
            EXPECT_EQ(failed, c.Fails) << on;
            EXPECT_EQ(field.GridWidth, viewerField.GridWidth) << on;
            EXPECT_EQ(field.GridHeight, viewerField.GridHeight) << on;
            ASSERT_EQ(actual.size(), QSize(c.Width, c.Height)) << on;
            EXPECT_EQ(actual, expected) << on;
        }
    }
}

} // namespace
} // namespace dizerivuz
