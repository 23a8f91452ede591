// Input first: what reaches the window while a frame is drawn is handled, and the control strip
// repainted, before the next frame starts, and that frame draws with it.
#include "HookedPanes.h"
#include "Texts.h"
#include "WindowFixture.h"
#include "XClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

// Long enough for the X server's events to reach the toolkit while the frame still runs.
constexpr auto InFramePause = 500ms;

class TPaintCount final : public QObject {
public:
    explicit TPaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

using TMatrix = std::array<GLfloat, 16>;

TMatrix CurrentModelView() {
    TMatrix m{};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

// The camera's model-view matrix as the frame sets it, built in the current context.
TMatrix CameraModelView(int distance, int angleX, int angleY) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, static_cast<GLfloat>(-distance));
    glRotatef(static_cast<GLfloat>(angleX), 1, 0, 0);
    glRotatef(static_cast<GLfloat>(angleY), 0, 1, 0);
    return CurrentModelView();
}

class InputFirstTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Panes = std::make_unique<THookedPanes>(*Form);
    }
    void TearDown() override { Panes.reset(); }

    // Makes `arrive` happen while pane 2 of the next frame draws, then runs on until the frame
    // after has started; `atEnd` looks at the window when the frame with the arrival ends,
    // `atNextStart` when the next frame starts (its camera and pane sizes already read).
    void AcrossAFrame(const std::function<void()> &arrive, const std::function<void()> &atEnd,
                      const std::function<void()> &atNextStart) {
        bool arrived = false, ended = false, nextStarted = false;
        Panes->Pane(2).BeforeDrawing = [&] {
            if (arrived)
                return;
            arrived = true;
            arrive();
            std::this_thread::sleep_for(InFramePause);
        };
        Panes->Pane(4).BeforeSwap = [&] {
            if (arrived && !ended) {
                ended = true;
                atEnd();
            }
        };
        Panes->Pane(1).BeforeDrawing = [&] {
            if (ended && !nextStarted) {
                nextStarted = true;
                atNextStart();
            }
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return nextStarted; }, 60000));
        Panes->Pane(1).BeforeDrawing = nullptr;
        Panes->Pane(2).BeforeDrawing = nullptr;
        Panes->Pane(4).BeforeSwap = nullptr;
    }

    std::unique_ptr<THookedPanes> Panes;
};

// Also after a frame that ran a modal loop of its own (the drawing failure's box), after which
// the toolkit's timers would otherwise come first again.
TEST_F(InputFirstTest, SliderKeyDuringAFrameIsShownBeforeTheNextFrameWhichDrawsWithIt) {
    auto *slider = Child<QSlider>("TrackBar3");
    auto *label = Child<QLabel>("Label3");
    Form->activateWindow();
    slider->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }, 5000));
    TPaintCount paints(label);

    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "frame with the drawing failure's box" : "plain frame");
        const int start = slider->value();
        QElapsedTimer sinceBox;
        if (failing) {
            // Pane 1 fails to draw; its box stays open a little, running events.
            Messages->OnShow = [&] { sinceBox.start(); };
            Messages->CloseWhen = [&] { return sinceBox.elapsed() > 150; };
            THeightField &field = Form->Field();
            ReleaseGrids(field);
            field.GridWidth = 10;
            field.GridHeight = 10;
        }
        int valueAtEnd = -1, paintsAtEnd = -1, valueAtNext = -1, paintsAtNext = -1;
        QString captionAtNext;
        bool inNext = false, looked = false;
        TMatrix drawn{}, expected{};
        Panes->Pane(1).BeforeSwap = [&] {
            if (!inNext || looked)
                return;
            looked = true;
            drawn = CurrentModelView();
            expected = CameraModelView(Child<QSlider>("TrackBar2")->value(),
                                       Child<QSlider>("TrackBar4")->value(), start + 1);
        };
        AcrossAFrame([&] { ASSERT_TRUE(testx::SendKey(Form->winId(), "Right")); },
                     [&] {
                         valueAtEnd = slider->value();
                         paintsAtEnd = paints.Count;
                     },
                     [&] {
                         inNext = true;
                         valueAtNext = slider->value();
                         captionAtNext = label->text();
                         paintsAtNext = paints.Count;
                     });
        ASSERT_FALSE(HasFatalFailure());
        Panes->Pane(1).BeforeSwap = nullptr;
        Messages->OnShow = nullptr;
        Messages->CloseWhen = nullptr;
        EXPECT_EQ(Messages->Shown.size(), failing ? 1u : 0u);
        Messages->Shown.clear();
        // Nothing is handled inside a frame; all of it before the next.
        EXPECT_EQ(valueAtEnd, start);
        EXPECT_EQ(valueAtNext, start + 1);
        EXPECT_EQ(captionAtNext, TrackBarCaption(3, start + 1));
        EXPECT_GT(paintsAtNext, paintsAtEnd);
        // And that frame's camera is the moved slider's.
        EXPECT_TRUE(looked);
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(InputFirstTest, ResizeDuringAFrameIsLaidOutBeforeTheNextFrameWhichDrawsAtTheNewSize) {
    const QSize size(900, 640);
    ASSERT_NE(Form->size(), size);
    auto *panel3 = Child<QWidget>("Panel3");
    auto *panel4 = Child<QWidget>("Panel4");
    QSize sizeAtEnd, sizeAtNext;
    int panel4AtNext = -1, panel3AtNext = -1, pane1PixelsAtNext = -1;
    AcrossAFrame([&] { ASSERT_TRUE(testx::ResizeWindow(Form->winId(), 900, 640)); },
                 [&] { sizeAtEnd = Form->size(); },
                 [&] {
                     sizeAtNext = Form->size();
                     panel3AtNext = panel3->width();
                     panel4AtNext = panel4->width();
                     pane1PixelsAtNext = Form->Pane(1).PixelWidth();
                 });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(sizeAtEnd, size);
    EXPECT_EQ(sizeAtNext, size);
    // The top row's queued re-split has run too.
    EXPECT_EQ(panel4AtNext, panel3AtNext / 2);
    EXPECT_EQ(pane1PixelsAtNext, qRound(panel4AtNext * Form->Pane(1).DC->devicePixelRatio()));
}

// As in the program: the window manager's close arrives during a frame; the loop ends, and no
// other frame starts on the way.
TEST_F(InputFirstTest, CloseRequestDuringAFrameEndsTheLoopBeforeAnotherFrameStarts) {
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    bool sent = false, timedOut = false;
    int framesStartedAfter = 0;
    Panes->Pane(1).BeforeDrawing = [&] {
        if (sent)
            ++framesStartedAfter;
    };
    Panes->Pane(2).BeforeDrawing = [&] {
        if (sent)
            return;
        sent = true;
        EXPECT_TRUE(testx::SendDeleteWindow(Form->winId()));
        std::this_thread::sleep_for(InFramePause);
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(60000);
    QApplication::exec();
    Panes->Pane(1).BeforeDrawing = nullptr;
    Panes->Pane(2).BeforeDrawing = nullptr;
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(framesStartedAfter, 0);
}

} // namespace
} // namespace dizerivuz
