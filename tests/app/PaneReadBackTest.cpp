// Window tests that read the panes back through their own GL contexts rather than from the
// display server, so that they hold under any window system (X11 or a Wayland compositor).
#include "HookedPanes.h"
#include "ImageChecks.h"
#include "WindowFixture.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QTemporaryDir>

namespace dizerivuz {
namespace {

// The picture in the back buffer of the current context, top row first.
QImage ReadBack(int width, int height) {
    QImage frame(width, height, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

class PaneReadBackTest : public WindowTest {
protected:
    // The window's next frame, as the timer runs it, each pane kept just before its swap.
    std::array<QImage, 4> DrawFrame() {
        std::array<QImage, 4> frames;
        THookedPanes hooked(*Form);
        for (int i = 1; i <= 4; ++i) {
            TPaneBinding &pane = Form->Pane(i);
            hooked.Pane(i).BeforeSwap = [&frames, &pane, i] {
                frames[i - 1] = ReadBack(pane.PixelWidth(), pane.PixelHeight());
            };
        }
        LetTicksRun(1);
        return frames;
    }
};

TEST_F(PaneReadBackTest, StartsBlackDrawsALoadInEveryPaneAndFollowsASlider) {
    LetTicksRun();
    const std::array<QImage, 4> empty = DrawFrame();
    const char *const panels[] = {"Panel4", "Panel6", "Panel5", "Panel7"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(empty[i].isNull());
        EXPECT_EQ(empty[i].size(),
                  Child<QWidget>(panels[i])->size() * Form->Pane(i + 1).DC->devicePixelRatio());
        EXPECT_EQ(LitPixels(empty[i]), 0) << "pane " << i + 1;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(48, 40, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int level = 128 + int(100 * std::sin(x / 5.0) * std::cos(y / 4.0));
            picture.setPixel(x, y, qRgb(level, 255 - x * 4, 80 + y * 4));
        }
    const QString path = dir.filePath(QStringLiteral("hills.bmp"));
    ASSERT_TRUE(picture.save(path, "BMP"));
    Opener->Answers = {path};
    Child<QAction>("bmp1")->trigger();
    ASSERT_TRUE(Messages->Shown.empty());
    ASSERT_EQ(Form->Field().GridWidth, 48);
    LetTicksRun();

    const std::array<QImage, 4> loaded = DrawFrame();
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
    const std::array<QImage, 4> turned = DrawFrame();
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(DifferentPixels(loaded[i], turned[i]),
                  turned[i].width() * turned[i].height() / 200)
            << "pane " << i + 1;
    EXPECT_TRUE(Messages->Shown.empty());

    // Teardown with the picture loaded and the timer running.
    Form.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

} // namespace
} // namespace dizerivuz
