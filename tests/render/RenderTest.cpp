// Pictures drawn headless through the frame cycle, against committed baselines and against
// what the lighting must give on a level picture.
#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "HeadlessFrame.h"
#include "HeadlessPanes.h"
#include "Loader.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace dizerivuz {
namespace {

// Loads a picture exactly as the viewer does, through a bitmap file.
THeightField LoadPicture(const QImage &picture) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fixture.bmp"));
    EXPECT_TRUE(WriteBitmap(file, picture));
    TBitmap bitmap;
    THeightField field;
    const auto error = LoadPictureFile(file, bitmap, field);
    EXPECT_FALSE(error.has_value()) << error->Reason.toStdString();
    return field;
}

QImage Picture(int width, int height, const std::function<QRgb(int, int)> &pixel) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    return image;
}

int Clamp(double v) {
    return static_cast<int>(std::lround(std::fmin(255, std::fmax(0, v))));
}

struct TFixture {
    const char *Name;
    QImage Image;
    TCamera Camera;
};

std::vector<TFixture> Fixtures() {
    return {
        // A slope with a colour ramp across it: the geometry and the colour interpolation.
        {"ramp",
         Picture(
             24, 16,
             [](int x, int y) { return qRgb(Clamp(x * 10), Clamp(y * 15), Clamp(200 - x * 4)); }),
         TCamera{50, 35, 30}},
        // A cone in the middle: the normals and the shading of slopes facing every way.
        {"cone",
         Picture(32, 32,
                 [](int x, int y) {
                     const double r = std::hypot(x - 15.5, y - 15.5);
                     const int v = Clamp(255 - r * 18);
                     return qRgb(v, Clamp(v * 0.7 + (x < 16) * 60), Clamp(255 - v));
                 }),
         TCamera{80, 45, 60}},
        // Sharp steps: every cell boundary of a checkerboard is a cliff.
        {"steps",
         Picture(20, 20,
                 [](int x, int y) {
                     return ((x / 4 + y / 4) % 2) ? qRgb(250, 240, 40) : qRgb(30, 60, 160);
                 }),
         TCamera{60, 60, 200}},
    };
}

void PrintTo(const TFixture &fixture, std::ostream *os) {
    *os << fixture.Name;
}

QString BaselineFile(const char *name) {
    return QStringLiteral(DIZERIVUZ_BASELINE_DIR "/") + QString::fromLatin1(name) +
           QStringLiteral(".png");
}

// Pixels whose largest channel difference exceeds the tolerance, and the difference image.
int Compare(const QImage &actual, const QImage &expected, int tolerance, QImage &difference) {
    difference = QImage(actual.size(), QImage::Format_RGB32);
    int bad = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e))});
            if (d > tolerance)
                ++bad;
            difference.setPixel(x, y, d > tolerance ? qRgb(255, 0, 0) : qRgb(d * 8, d * 8, d * 8));
        }
    return bad;
}

class RenderedFixture : public ::testing::TestWithParam<TFixture> {};

TEST_P(RenderedFixture, MatchesItsBaselineInEveryPane) {
    const TFixture &fixture = GetParam();
    THeightField field = LoadPicture(fixture.Image);
    bool failed = true;
    const QImage actual = RenderSnapshot(field, 320, 240, fixture.Camera, 0, failed);
    ASSERT_FALSE(failed);
    const QString baseline = BaselineFile(fixture.Name);
    if (std::getenv("DIZERIVUZ_UPDATE_BASELINES")) {
        ASSERT_TRUE(actual.save(baseline, "PNG"));
        GTEST_SKIP() << "baseline written: " << baseline.toStdString();
    }
    const QImage expected = QImage(baseline).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull())
        << "no baseline " << baseline.toStdString() << " (DIZERIVUZ_UPDATE_BASELINES=1 writes it)";
    ASSERT_EQ(actual.size(), expected.size());
    QImage difference;
    // Another Mesa may round a few edge pixels differently; a real fault moves many.
    const int bad = Compare(actual, expected, 12, difference);
    if (bad > actual.width() * actual.height() / 200) {
        const QString out = QDir(QStringLiteral(DIZERIVUZ_RENDER_OUTPUT_DIR))
                                .filePath(QString::fromLatin1(fixture.Name));
        QDir().mkpath(QStringLiteral(DIZERIVUZ_RENDER_OUTPUT_DIR));
        actual.save(out + QStringLiteral(".actual.png"));
        difference.save(out + QStringLiteral(".diff.png"));
        ADD_FAILURE() << bad << " pixels differ from " << baseline.toStdString()
                      << "; actual and difference in " << out.toStdString() << ".{actual,diff}.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderedFixture, ::testing::ValuesIn(Fixtures()),
                         [](const auto &info) { return std::string(info.param.Name); });

// Where a model point lands in a pane, by the frame cycle's projection and camera.
struct TProjector {
    double M[16]; // column-major, projection * modelview
    int Width, Height;

    TProjector(int width, int height, const TCamera &camera) : Width(width), Height(height) {
        Multiply(PerspectiveMatrix(width, height).data(), CameraMatrix(camera).data(), M);
    }
    static void Multiply(const double *a, const double *b, double *out) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                out[c * 4 + r] = 0;
                for (int k = 0; k < 4; ++k)
                    out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
            }
    }
    // Pixel (column, row from the top) of model point (x, y, z).
    std::pair<int, int> Pixel(double x, double y, double z) const {
        double clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = M[r] * x + M[4 + r] * y + M[8 + r] * z + M[12 + r];
        const double px = (clip[0] / clip[3] + 1) / 2 * Width;
        const double py = (clip[1] / clip[3] + 1) / 2 * Height;
        return {static_cast<int>(px), Height - 1 - static_cast<int>(py)};
    }
};

// Red, green, blue and grey quadrants of equal channel sums: every height is 8.5.
QRgb LevelColour(int x, int y) {
    const QRgb quadrants[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(85, 85, 85)};
    return quadrants[(x >= 12) + 2 * (y >= 12)];
}

class LevelPicture : public ::testing::Test {
protected:
    static constexpr int Side = 24;
    const TCamera Camera{60, 40, 20};
    THeightField Field = LoadPicture(Picture(Side, Side, LevelColour));
    const TProjector Projector{320, 240, Camera};

    QImage Pane(int pane) {
        THeightField field = Field;
        bool failed = true;
        QImage image = RenderSnapshot(field, 320, 240, Camera, pane, failed);
        EXPECT_FALSE(failed);
        return image;
    }
    // The pixel under grid point (x, y) of the picture.
    QRgb At(const QImage &image, double x, double y) const {
        const auto [px, py] = Projector.Pixel(x - Side / 2, 8.5 - 12, y - Side / 2);
        EXPECT_TRUE(px >= 0 && px < image.width() && py >= 0 && py < image.height());
        return image.pixel(px, py);
    }
};

TEST_F(LevelPicture, LitPaneIsEvenExceptAlongTheLastColumnAndRow) {
    const QImage image = Pane(2);
    // Default light along the view, default material: ambient 0.2 * 0.2 plus diffuse 0.8 times
    // the up normal's component towards the eye, sin of the tilt.
    const int even = Clamp(255 * (0.04 + 0.8 * std::sin(40 * M_PI / 180)));
    for (double x = 2.5; x < Side - 2; x += 1.5)
        for (double y = 2.5; y < Side - 2; y += 1.5) {
            const QRgb p = At(image, x, y);
            EXPECT_NEAR(qRed(p), even, 2) << "at " << x << "," << y;
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qRed(p), qBlue(p));
        }
    // Next to the last column and the last row the normal (1, 1, 1) faces the light far more.
    for (double t = 4.5; t < Side - 2; t += 3) {
        EXPECT_GT(qRed(At(image, Side - 1.1, t)), even + 40) << "last column at row " << t;
        EXPECT_GT(qRed(At(image, t, Side - 1.1)), even + 40) << "last row at column " << t;
    }
}

TEST_F(LevelPicture, ColouredPaneShowsThePictureItselfWithoutTheFirstTwoColumnsAndRows) {
    const QImage image = Pane(4);
    for (double x = 2.5; x < Side - 1; x += 1)
        for (double y = 2.5; y < Side - 1; y += 1) {
            if (std::abs(x - 12) < 1 || std::abs(y - 12) < 1)
                continue; // colours blend across the quadrant borders
            const QRgb p = At(image, x, y), e = LevelColour(int(x), int(y));
            EXPECT_NEAR(qRed(p), qRed(e), 1) << x << "," << y;
            EXPECT_NEAR(qGreen(p), qGreen(e), 1) << x << "," << y;
            EXPECT_NEAR(qBlue(p), qBlue(e), 1) << x << "," << y;
        }
    for (double t = 3.5; t < Side - 2; t += 4) {
        EXPECT_EQ(At(image, 0.8, t), qRgb(0, 0, 0)) << "column 0 or 1 drawn at row " << t;
        EXPECT_EQ(At(image, t, 0.8), qRgb(0, 0, 0)) << "row 0 or 1 drawn at column " << t;
    }
}

bool AllBlack(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

TEST(FrameCycle, DrawingFailureIsReportedOnceAndLeavesThePanesBlack) {
    THeightField field = LoadPicture(Picture(16, 16, LevelColour));
    // A load that failed half-way: the dimensions of a larger picture over these grids.
    field.GridWidth = 40;
    THeadlessPanes panes;
    int reports = 0;
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(panes.Bindings(), field, TCamera{}, [&] {
            ++reports;
            EXPECT_EQ(field.GridWidth, 0);
            EXPECT_EQ(field.GridHeight, 0);
        });
    EXPECT_EQ(reports, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(AllBlack(panes[i].ReadPixels()));
}

// Every pane once, on as many threads as asked for (four at the most), the heaviest alone from
// three threads on.
TEST(HeadlessFrame, PaneGroupsDrawEveryPaneOnce) {
    for (int threads = 0; threads <= 6; ++threads) {
        const std::vector<std::vector<int>> groups = PaneGroups(threads);
        EXPECT_EQ(groups.size(), static_cast<std::size_t>(std::clamp(threads, 1, 4))) << threads;
        std::vector<int> panes;
        for (const std::vector<int> &group : groups) {
            panes.insert(panes.end(), group.begin(), group.end());
            if (threads >= 3 && std::find(group.begin(), group.end(), 3) != group.end()) {
                EXPECT_EQ(group.size(), 1u) << threads;
            }
        }
        std::sort(panes.begin(), panes.end());
        EXPECT_EQ(panes, (std::vector<int>{1, 2, 3, 4})) << threads;
    }
}

TEST(FrameCycle, PicturesNarrowerOrLowerThanSixPixelsDrawNothing) {
    for (QSize size : {QSize(5, 30), QSize(30, 5), QSize(1, 1)}) {
        THeightField field = LoadPicture(
            Picture(size.width(), size.height(), [](int, int) { return qRgb(200, 200, 200); }));
        bool failed = true;
        EXPECT_TRUE(AllBlack(RenderSnapshot(field, 64, 48, TCamera{20, 40, 20}, 0, failed)));
        EXPECT_FALSE(failed);
    }
}

} // namespace
} // namespace dizerivuz

TEST(EglPaneContext, RefusesAPaneWithoutArea) {
    dizerivuz::TEglDisplay display;
    for (const auto &[width, height] :
         {std::pair{64, 0}, std::pair{0, 48}, std::pair{0, 0}, std::pair{-1, 48}})
        EXPECT_THROW(dizerivuz::TEglPaneContext(display, width, height), dizerivuz::TEglError)
            << width << "x" << height;
    EXPECT_NO_THROW(dizerivuz::TEglPaneContext(display, 1, 1));
}
