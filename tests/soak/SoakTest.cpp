#include "Gestures.h"
#include "Process.h"
#include "Records.h"
#include "TestPictures.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

const QString Suite = QStringLiteral(DIZERIVUZ_BMPSUITE);

// Resident size of this process, in bytes, after handing freed arena memory back.
std::uint64_t ResidentBytes() {
    ReturnFreedMemory();
    return ProcessStatusBytes("VmRSS:");
}

// Pixels of a picture, independent of the viewer's own reader.
using TPixelSource = std::function<QRgb(int x, int y)>;

// The record against a picture's pixels: every point, or `samples` random ones and the corners.
// `tolerance` is in 8-bit levels.
::testing::AssertionResult RecordMatches(const THeightField &field, int width, int height,
                                         const TPixelSource &pixel, int tolerance, int samples,
                                         std::mt19937 &random) {
    if (field.GridWidth != width || field.GridHeight != height)
        return ::testing::AssertionFailure()
               << "record is " << field.GridWidth << "x" << field.GridHeight << ", picture "
               << width << "x" << height;
    if (!GridsCover(field))
        return ::testing::AssertionFailure() << "grids do not cover the dimensions";
    std::vector<std::pair<int, int>> points;
    if (samples == 0) {
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                points.emplace_back(x, y);
    } else {
        points = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        for (int i = 0; i < samples; ++i)
            points.emplace_back(std::uniform_int_distribution<int>(0, width - 1)(random),
                                std::uniform_int_distribution<int>(0, height - 1)(random));
    }
    for (const auto &[x, y] : points) {
        const QRgb p = pixel(x, y);
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        const Extended height = field.Heights[x][y];
        const Extended expected = static_cast<Extended>(r + g + b) / 3.0L / 10.0L;
        const TVertexColor &c = field.Colors[x][y];
        const bool same =
            tolerance == 0
                ? height == expected && c.R == static_cast<float>(r / 255.0) &&
                      c.G == static_cast<float>(g / 255.0) && c.B == static_cast<float>(b / 255.0)
                : std::fabs(static_cast<double>(height - expected)) <= tolerance / 10.0 + 1e-9 &&
                      std::fabs(c.R * 255.0 - r) <= tolerance + 1e-3 &&
                      std::fabs(c.G * 255.0 - g) <= tolerance + 1e-3 &&
                      std::fabs(c.B * 255.0 - b) <= tolerance + 1e-3;
        if (!same)
            return ::testing::AssertionFailure()
                   << "point " << x << "," << y << ": height " << static_cast<double>(height)
                   << " colour " << c.R << " " << c.G << " " << c.B << ", pixel " << r << " " << g
                   << " " << b;
    }
    return ::testing::AssertionSuccess();
}

// The large picture the test writes: a pattern that is easy to compute at any point.
QRgb LargePixel(int x, int y) {
    return qRgb((x * 7 + y) & 0xFF, (y * 5 + x / 3) & 0xFF, (x ^ y) & 0xFF);
}

QString WriteLargePicture(const QString &path, int side) {
    EXPECT_TRUE(WriteTestPicture(path, {{side, side}, LargePixel}));
    return path;
}

// What a load is expected to give.
enum class TOutcome { Loads, Fails, MayFail, Missing, Cancel };

struct TPicture {
    QString Path; // empty for a cancelled dialog
    TOutcome Outcome;
    int Width = 0;
    int Height = 0;
    TPixelSource Pixel = nullptr;
    int Tolerance = 0;
    int Samples = 0; // 0: the whole grid
};

QString LoadErrorText(const QString &path) {
    return QStringLiteral("Ошибка во время загрузки файла ") + path;
}

class SoakTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        WindowTest::SetUp();
        QObject::connect(Form.get(), &TfrmQuorlex::FrameDrawn, [this] { ++Frames; });
    }

    // Loads through the fake dialog, as the load command's entries do.
    void Load(const std::optional<QString> &answer) {
        Opener->Answers = {answer};
        Form->bmp1Click();
    }

    // Waits for up to `count` frames, however slow; never fails for being slow.
    void LetFramesRun(int count, int limitMilliseconds) {
        const int until = Frames + count;
        static_cast<void>(QTest::qWaitFor([&] { return Frames >= until; }, limitMilliseconds));
    }

    QTemporaryDir Dir;
    int Frames = 0;
};

// The good suite with its reference decodes, the bad suite, the large picture, a missing file
// and a cancelled dialog.
std::vector<TPicture> Pictures(const QString &large, int largeSide) {
    std::vector<TPicture> pictures;
    const QDir good(Suite + QStringLiteral("/g"));
    for (const QString &name : good.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
        const QString ref =
            Suite + QStringLiteral("/g-ref/") + QFileInfo(name).baseName() + QStringLiteral(".png");
        const QImage image = QImage(ref).convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(image.isNull()) << ref.toStdString();
        if (image.isNull())
            continue;
        // Decoders widen 5- and 6-bit channels differently.
        const int tolerance = name.startsWith(QStringLiteral("rgb16")) ? 7 : 0;
        pictures.push_back({good.filePath(name), TOutcome::Loads, image.width(), image.height(),
                            [image](int x, int y) { return image.pixel(x, y); }, tolerance, 0});
    }
    const QDir bad(Suite + QStringLiteral("/b"));
    for (const QString &name : bad.entryList({QStringLiteral("*.bmp")}, QDir::Files))
        pictures.push_back({bad.filePath(name), name == QStringLiteral("shortfile.bmp")
                                                    ? TOutcome::Fails
                                                    : TOutcome::MayFail});
    pictures.push_back(
        {large, TOutcome::Loads, largeSide, largeSide, LargePixel, 0, Sanitized ? 200 : 2000});
    pictures.push_back({large + QStringLiteral(".missing"), TOutcome::Missing});
    pictures.push_back({QString(), TOutcome::Cancel});
    return pictures;
}

// The mix is split into shards of equal length, each with a fixed seed of its own, that run side
// by side; the loads of the large picture go to the first shards, one each.
constexpr int MixShards = 4;

class SoakMixTest : public SoakTest, public ::testing::WithParamInterface<int> {};

TEST_P(SoakMixTest, RandomMixOfControlsAndLoadsKeepsTheRecordTrueAndSaysOnlyWhatItShould) {
    const int shard = GetParam();
    constexpr int LargeSide = 2048;
    const QString large = WriteLargePicture(Dir.filePath(QStringLiteral("large.bmp")), LargeSide);
    const std::vector<TPicture> pictures = Pictures(large, LargeSide);
    ASSERT_GT(pictures.size(), 40u);
    std::size_t largeIndex = 0;
    while (pictures[largeIndex].Path != large)
        ++largeIndex;

    // The whole mix: its actions, and the loads of the large picture, costly in both the load
    // and the frames after it. The time cap bounds each shard.
    const int actionCount = (Sanitized ? 120 : 400) / MixShards;
    const std::int64_t timeCap = Sanitized ? 150000 : 60000; // milliseconds
    const int largeLoadCap = shard < (Sanitized ? 1 : 3) ? 1 : 0;

    const std::uint32_t seed = 20260422 + static_cast<std::uint32_t>(shard);
    SCOPED_TRACE("shard " + std::to_string(shard) + ", seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    QSlider *sliders[5] = {nullptr, Child<QSlider>("TrackBar1"), Child<QSlider>("TrackBar2"),
                           Child<QSlider>("TrackBar3"), Child<QSlider>("TrackBar4")};
    QSplitter *splitters[4] = {Child<QSplitter>("Splitter1"), Child<QSplitter>("Splitter2"),
                               Child<QSplitter>("Splitter3"), Child<QSplitter>("Splitter4")};
    const QSize screen = QGuiApplication::primaryScreen()->size();

    const std::uint64_t residentBefore = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    int actions = 0, loads = 0, failedLoads = 0, largeLoads = 0;
    const int framesBefore = Frames;
    QByteArray record = RecordDigest(Form->Field());
    bool largeOnScreen = false;

    for (; actions < actionCount && clock.elapsed() < timeCap; ++actions) {
        SCOPED_TRACE("action " + std::to_string(actions));
        // A frame of the large relief takes seconds in software GL: once one has been drawn, the
        // next action replaces it with a good picture, so that the mix keeps moving.
        const int kind = largeOnScreen ? 100 : pick(0, 99);
        std::size_t expectedShown = Messages->Shown.size();
        if (kind < 15) {
            QSlider *slider = sliders[pick(2, 4)];
            slider->setValue(pick(slider->minimum(), slider->maximum()));
        } else if (kind < 22) {
            // Mostly quick periods, so that frames keep coming; now and then the slowest.
            sliders[1]->setValue(pick(0, 9) == 0 ? 2000 : pick(40, 300));
        } else if (kind < 34) {
            // Sometimes far enough to squeeze a part to nothing.
            DragHandle(splitters[pick(0, 3)],
                       pick(0, 4) == 0 ? pick(-3000, 3000) : pick(-150, 150));
        } else if (kind < 42) {
            if (pick(0, 3) == 0) {
                Form->setWindowState(Qt::WindowMaximized);
            } else {
                Form->setWindowState(Qt::WindowNoState);
                Form->resize(pick(1, screen.width()), pick(1, screen.height()));
            }
        } else if (kind < 50) {
            LetFramesRun(1, 5000);
        } else {
            std::size_t index = static_cast<std::size_t>(pick(0, int(pictures.size()) - 1));
            if (index == largeIndex && largeLoads >= largeLoadCap)
                index = pictures.size() - 1; // cancel instead
            if (largeOnScreen)
                while (pictures[index].Outcome != TOutcome::Loads || index == largeIndex)
                    index = static_cast<std::size_t>(pick(0, int(pictures.size()) - 1));
            const TPicture &picture = pictures[index];
            SCOPED_TRACE(picture.Path.toStdString());
            // Frames run while the dialog or the message box is open, now and then.
            const int dialogFrames = pick(0, 2) == 0 ? 1 : 0;
            const int dialogUntil = Frames + dialogFrames;
            Opener->CloseWhen =
                dialogFrames
                    ? std::function<bool()>([&, dialogUntil] { return Frames >= dialogUntil; })
                    : nullptr;
            if (pick(0, 2) == 0) {
                auto until = std::make_shared<int>(Frames + 1);
                Messages->CloseWhen = [&, until] { return Frames >= *until; };
            } else {
                Messages->CloseWhen = nullptr;
            }
            Messages->Shown.clear();
            Load(picture.Outcome == TOutcome::Cancel ? std::nullopt
                                                     : std::optional<QString>(picture.Path));
            if (index == largeIndex)
                ++largeLoads;
            if (picture.Outcome != TOutcome::Cancel)
                ++loads;

            const THeightField &field = Form->Field();
            switch (picture.Outcome) {
            case TOutcome::Loads:
                EXPECT_TRUE(Messages->Shown.empty()) << Messages->Shown[0].Text.toStdString();
                EXPECT_TRUE(RecordMatches(field, picture.Width, picture.Height, picture.Pixel,
                                          picture.Tolerance, picture.Samples, random));
                break;
            case TOutcome::Fails:
            case TOutcome::MayFail:
                if (!Messages->Shown.empty() || picture.Outcome == TOutcome::Fails) {
                    ++failedLoads;
                    ASSERT_EQ(Messages->Shown.size(), 1u);
                    EXPECT_EQ(Messages->Shown[0].Text, LoadErrorText(picture.Path));
                    EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
                    EXPECT_EQ(RecordDigest(field), record) << "a failed load changed the record";
                } else {
                    // Taken as what its pixels plainly are: the record is the bitmap's.
                    const TBitmap &bitmap = *Form->Bitmap();
                    EXPECT_TRUE(RecordMatches(
                        field, bitmap.Width(), bitmap.Height(),
                        [&](int x, int y) {
                            const TRgb p = bitmap.Pixel(x, y);
                            return qRgb(p.R, p.G, p.B);
                        },
                        0, 500, random));
                }
                break;
            case TOutcome::Missing:
                ++failedLoads;
                ASSERT_EQ(Messages->Shown.size(), 1u);
                EXPECT_EQ(Messages->Shown[0].Text,
                          QStringLiteral("Файл ") + picture.Path + QStringLiteral(" не найден"));
                EXPECT_EQ(RecordDigest(field), record);
                break;
            case TOutcome::Cancel:
                EXPECT_TRUE(Messages->Shown.empty());
                EXPECT_EQ(RecordDigest(field), record);
                break;
            }
            Messages->CloseWhen = nullptr;
            Opener->CloseWhen = nullptr;
            record = RecordDigest(field);
            expectedShown = Messages->Shown.size();
            largeOnScreen = index == largeIndex;
            if (largeOnScreen)
                LetFramesRun(1, 60000);
        }
        // Whatever the action, the frames never find anything to complain about.
        QCoreApplication::processEvents();
        for (const TShownMessage &shown : Messages->Shown)
            ASSERT_NE(shown.Text, QStringLiteral("Ошибка при прорисовке изображения"));
        EXPECT_EQ(Messages->Shown.size(), expectedShown) << "a message no action called for";
        if (HasFatalFailure())
            break;
    }
    // Frames still run at the end of it all.
    sliders[1]->setValue(50);
    Form->setWindowState(Qt::WindowMaximized);
    LetTicksRun(2);
    EXPECT_TRUE(Form->Timer()->isActive());
    const std::uint64_t residentAfter = ResidentBytes();

    std::printf("soak shard %d: %d actions in %.1f s, %d loads (%d failed, %d of the %dx%d "
                "picture), %d frames drawn, resident %.1f MiB before, %.1f MiB after\n",
                shard, actions, clock.elapsed() / 1000.0, loads, failedLoads, largeLoads, LargeSide,
                LargeSide, Frames - framesBefore, residentBefore / 1048576.0,
                residentAfter / 1048576.0);
    EXPECT_GT(loads, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, SoakMixTest, ::testing::Range(0, MixShards));

TEST_F(SoakTest, ResidentSizeHoldsOverRepeatedLoadsOfOnePicture) {
    if (Sanitized)
        GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
    constexpr int Side = 2048;
    const QString picture = WriteLargePicture(Dir.filePath(QStringLiteral("same.bmp")), Side);
    // A frame of this relief takes seconds in software GL, so the loads follow each other
    // without frames in between; before each reading the same two frames warm up the panes'
    // buffers.
    std::uint64_t afterTwo = 0, afterTwenty = 0;
    QElapsedTimer clock;
    clock.start();
    for (int load = 1; load <= 20; ++load) {
        Load(picture);
        ASSERT_TRUE(Messages->Shown.empty());
        ASSERT_EQ(Form->Field().GridWidth, Side);
        if (load == 2 || load == 20) {
            LetFramesRun(2, 60000);
            (load == 2 ? afterTwo : afterTwenty) = ResidentBytes();
        }
    }
    std::printf("20 loads of a %dx%d picture in %.1f s: resident after 2 loads %.1f MiB, after 20 "
                "loads %.1f MiB\n",
                Side, Side, clock.elapsed() / 1000.0, afterTwo / 1048576.0,
                afterTwenty / 1048576.0);
    ASSERT_GT(afterTwo, 0u);
    EXPECT_LE(static_cast<double>(afterTwenty), afterTwo * 1.05);
}

} // namespace
} // namespace dizerivuz
