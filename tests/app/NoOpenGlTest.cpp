// Panes without a usable OpenGL context: the viewer says so once and runs on.
#include "HookedPanes.h"
#include "ImageChecks.h"
#include "ProcessWindows.h"
#include "TestPictures.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <GL/gl.h>

#include <QTemporaryDir>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// A pane whose context is lost (the seam: its binding's own flag) is left alone by the frame,
// the others are drawn, and the box comes once.
TEST_F(WindowTest, APaneWithoutAContextIsPassedOverAndToldOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("white.bmp"));
    ASSERT_TRUE(WriteTestPicture(path, Solid({40, 30}, qRgb(250, 250, 250))));
    Opener->Answers = {path};
    Child<QAction>("bmp1")->trigger();
    ASSERT_EQ(Form->Field().GridWidth, 40);

    THookedPanes hooked(*Form);
    int drawnOnLost = 0, swapsOnLost = 0, lit = 0;
    hooked.Pane(2).BeforeDrawing = [&] { ++drawnOnLost; };
    hooked.Pane(2).BeforeSwap = [&] { ++swapsOnLost; };
    hooked.Pane(1).BeforeSwap = [&] {
        TPaneBinding &pane = Form->Pane(1);
        QImage frame(pane.PixelWidth(), pane.PixelHeight(), QImage::Format_RGBA8888);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        lit = LitPixels(frame.convertToFormat(QImage::Format_RGB32));
    };
    Form->Pane(2).Usable = false;
    LetTicksRun(5);
    EXPECT_EQ(drawnOnLost, 0);
    EXPECT_EQ(swapsOnLost, 0);
    EXPECT_GT(lit, 0) << "the other panes are drawn still";
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(Messages->Shown[0].Text, NoOpenGlText());
    EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Error);
    EXPECT_EQ(Messages->Shown[0].Owner, Form.get());
    // The record is untouched: this is no drawing failure.
    EXPECT_EQ(Form->Field().GridWidth, 40);
}

// The real thing: Qt's X11 platform without any OpenGL integration cannot create a context.
TEST(ViewerNoOpenGlTest, SaysSoOnceInABoxAndOnStandardErrorAndRunsOn) {
    char runtime[] = "/tmp/dizerivuz-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grey.bmp"));
    ASSERT_TRUE(WriteTestPicture(path, Solid({30, 20}, QColor(Qt::gray).rgb())));
    TWindowedProcess viewer(DIZERIVUZ_VIEWER, {"-platform", "xcb", path.toStdString()},
                            {{"QT_XCB_GL_INTEGRATION", "none"}, {"XDG_RUNTIME_DIR", runtime}});
    ASSERT_GT(viewer.Pid(), 0);
    const unsigned long window = viewer.WaitForWindow(60s, "Dizerivuz");
    ASSERT_NE(window, 0u) << viewer.Errors();
    const unsigned long box = viewer.WaitForWindow(60s, "Ошибка");
    ASSERT_NE(box, 0u) << viewer.Errors();
    ASSERT_TRUE(testx::SendDeleteWindow(box));
    // Frames go on with the picture loaded, a tick every 50 ms: no second box, no crash. Once
    // the viewer answers a ping after a while of them, a box it opened meanwhile is mapped.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(testx::Answers(window, 60s)) << viewer.Errors();
    EXPECT_TRUE(viewer.Running()) << viewer.Errors();
    EXPECT_EQ(testx::FindViewableWindowOf(viewer.Pid(), "Ошибка"), 0u);
    const std::string said = "dizerivuz: no OpenGL context could be created or made current for "
                             "panes 1, 2, 3, 4; nothing is drawn there\n";
    const std::string errors = viewer.Errors();
    const std::size_t first = errors.find(said);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << "said twice:\n" << errors;

    ASSERT_TRUE(testx::SendDeleteWindow(window));
    const std::optional<int> status = viewer.WaitForEnd(60s);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end when its window was closed";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    rmdir(runtime);
}

} // namespace
} // namespace dizerivuz
