// The load-and-draw path through the window, once for each way of reading the panes back: from
// the display server (X11), and through the panes' own GL contexts, which holds under any window
// system (X11 or a Wayland compositor).
#include "ImageChecks.h"
#include "PaneReaders.h"
#include "TestPictures.h"
#include "WindowFixture.h"

#include <QOpenGLContext>
#include <QTemporaryDir>

#include <cmath>

namespace dizerivuz {
namespace {

struct TReader {
    const char *Name;
    TPaneReader Read;
    // It reads what the display shows, the line over the panes included.
    bool SeesTheWindow;
};

void PrintTo(const TReader &reader, std::ostream *out) {
    *out << reader.Name;
}

class PaneReadTest : public WindowTest, public ::testing::WithParamInterface<TReader> {
protected:
    // The panes after the window's next frame, as the timer runs it.
    std::array<QImage, 4> NextFrame() {
        return GetParam().Read(*Form, [this] { LetTicksRun(1); });
    }
};

TEST_P(PaneReadTest, StartsBlackDrawsALoadInEveryPaneAndFollowsASlider) {
    LetTicksRun();
    ASSERT_TRUE(WaitForPaneSurfaces());
    const std::array<QImage, 4> empty = NextFrame();
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(empty[i].isNull());
        ASSERT_EQ(empty[i].size(),
                  Child<QWidget>(PanePanels[i])->size() * Form->Pane(i + 1).DC->devicePixelRatio());
        const QRect note = GetParam().SeesTheWindow ? NoteOver(i + 1) : QRect();
        EXPECT_EQ(LitPixelsOutside(empty[i], note), 0) << "pane " << i + 1;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Bright rolling hills in changing colours.
    const QString path = dir.filePath(QStringLiteral("hills.bmp"));
    ASSERT_TRUE(WriteTestPicture(path, {{64, 48}, [](int x, int y) {
                                            const int level = 128 + int(100 * std::sin(x / 6.0) *
                                                                        std::cos(y / 5.0));
                                            return qRgb(level, 255 - x * 3, 80 + y * 3);
                                        }}));
    Opener->Answers = {path};
    Child<QAction>("bmp1")->trigger();
    ASSERT_TRUE(Messages->Shown.empty());
    ASSERT_EQ(Form->Field().GridWidth, 64);
    LetTicksRun();

    const std::array<QImage, 4> loaded = NextFrame();
    for (int i = 0; i < 4; ++i) {
        const int area = loaded[i].width() * loaded[i].height();
        EXPECT_GT(LitPixels(loaded[i]), area / 100) << "pane " << i + 1;
    }
    // The four styles differ from one another.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(loaded[i], loaded[j]) << "panes " << i + 1 << " and " << j + 1;

    Child<QSlider>("TrackBar3")->setValue(110);
    LetTicksRun();
    const std::array<QImage, 4> turned = NextFrame();
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(DifferentPixels(loaded[i], turned[i]),
                  turned[i].width() * turned[i].height() / 200)
            << "pane " << i + 1;
    EXPECT_TRUE(Messages->Shown.empty());

    // Teardown with the picture loaded and the timer running.
    Form.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, PaneReadTest,
                         ::testing::Values(TReader{"Screen", ReadPanesFromScreen, true},
                                           TReader{"BackBuffers", ReadPanesFromBackBuffers, false}),
                         [](const ::testing::TestParamInfo<TReader> &info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace dizerivuz
