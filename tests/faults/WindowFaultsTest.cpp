#include "Gestures.h"
#include "ImageChecks.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "XClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace dizerivuz {
namespace {

const QString DrawError = QStringLiteral("Ошибка при прорисовке изображения");

class WindowFaultsTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        WindowTest::SetUp();
    }

    QString WritePicture(int width, int height) {
        const QString path = Dir.filePath(QStringLiteral("p%1x%2.bmp").arg(width).arg(height));
        EXPECT_TRUE(WriteTestPicture(path, Ramp({width, height}, 120)));
        return path;
    }

    // Dimensions the grids do not cover: the next frame fails to draw.
    void BreakRecord() {
        THeightField &field = Form->Field();
        ReleaseGrids(field);
        field.GridWidth = 10;
        field.GridHeight = 10;
    }

    // The boxes the window opens, each the way a user gets it: the about box from its menu
    // entry, the load error box for a missing picture, the open dialog of the load command
    // (answering `answer`), the drawing failure box from a frame of a broken record.
    enum class TBox { About, LoadError, OpenDialog, DrawFailure };
    struct TBoxCase {
        const char *What;
        TBox Box;
    };

    // Opens the box and keeps it open, running events as its modal loop would, until
    // `closeWhen` holds; returns once the command that opened it has run to its end.
    void OpenBox(TBox box, const std::function<bool()> &closeWhen,
                 const std::optional<QString> &answer = std::nullopt) {
        Messages->CloseWhen = closeWhen;
        Opener->CloseWhen = nullptr;
        switch (box) {
        case TBox::About:
            Child<QAction>("N2")->trigger();
            break;
        case TBox::LoadError:
            Opener->Answers = {Dir.filePath(QStringLiteral("missing.bmp"))};
            Form->bmp1Click();
            break;
        case TBox::OpenDialog:
            Opener->CloseWhen = closeWhen;
            Opener->Answers = {answer};
            Form->bmp1Click();
            break;
        case TBox::DrawFailure:
            BreakRecord();
            // Back from the frame that showed it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return std::any_of(Messages->Shown.begin(), Messages->Shown.end(),
                                       [](const TShownMessage &m) { return m.Text == DrawError; });
                },
                30000));
            LetTicksRun(1);
            break;
        }
        Messages->CloseWhen = nullptr;
        Opener->CloseWhen = nullptr;
    }

    QTemporaryDir Dir;
};

// Whatever box is already open when a frame fails, the failure is said once.
TEST_F(WindowFaultsTest, DrawingFailureUnderAnOpenBoxSaysSoOnce) {
    const TBoxCase cases[] = {{"about box", TBox::About},
                              {"load error box", TBox::LoadError},
                              {"open dialog", TBox::OpenDialog}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        Messages->Shown.clear();
        bool broken = false, failureShown = false;
        auto breakOnce = [&] {
            if (!broken) {
                broken = true;
                BreakRecord();
            }
        };
        // The timer does not re-enter its own handler, so the frames a modal loop might run
        // inside the failure's box are run by hand; every box closes a little after it.
        QElapsedTimer sinceFailure;
        auto closeWhen = [&] { return failureShown && sinceFailure.elapsed() > 200; };
        Messages->OnShow = [&] {
            if (Messages->Shown.back().Text == DrawError) {
                if (!failureShown) {
                    failureShown = true;
                    sinceFailure.start();
                    Form->Timer1Timer();
                    Form->Timer1Timer();
                }
            } else {
                breakOnce();
            }
        };
        // The record breaks while the outer box is open.
        OpenBox(c.Box, [&] {
            breakOnce();
            return closeWhen();
        });
        LetTicksRun(3);

        std::vector<QString> texts;
        for (const TShownMessage &shown : Messages->Shown)
            texts.push_back(shown.Text);
        ASSERT_EQ(std::count(texts.begin(), texts.end(), DrawError), 1) << texts.size();
        EXPECT_EQ(texts.back(), DrawError);
        EXPECT_EQ(texts.size(), c.Box == TBox::OpenDialog ? 1u : 2u);
        EXPECT_EQ(Form->Field().GridWidth, 0);
        EXPECT_EQ(Form->Field().GridHeight, 0);
        EXPECT_TRUE(Form->Timer()->isActive());
    }
}

// Panes squeezed to nothing by the splitters draw nothing, say nothing and leave the record
// alone; given room again, they show the relief again.
TEST_F(WindowFaultsTest, PanesOfNoAreaDrawNothingAndSayNothing) {
    Opener->Answers = {WritePicture(40, 30)};
    Form->bmp1Click();
    ASSERT_TRUE(Messages->Shown.empty());
    ASSERT_EQ(Form->Field().GridWidth, 40);

    auto *panel4 = Child<QWidget>("Panel4");
    auto *panel7 = Child<QWidget>("Panel7");
    // Once the layout has settled from the window's first showing.
    LetTicksRun(3);
    DragHandle(Child<QSplitter>("Splitter3"), -5000);
    DragHandle(Child<QSplitter>("Splitter4"), 5000);
    LetTicksRun(3);
    EXPECT_EQ(panel4->width(), 0);
    EXPECT_EQ(panel7->width(), 0);

    // And the other two.
    DragHandle(Child<QSplitter>("Splitter3"), 10000);
    DragHandle(Child<QSplitter>("Splitter4"), -10000);
    LetTicksRun(3);
    EXPECT_EQ(Child<QWidget>("Panel6")->width(), 0);
    EXPECT_EQ(Child<QWidget>("Panel5")->width(), 0);

    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 40);
    EXPECT_EQ(Form->Field().GridHeight, 30);
    EXPECT_TRUE(Form->Timer()->isActive());

    // A new window size lays the panes out afresh.
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(1000, 800);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const char *panel : {"Panel4", "Panel5", "Panel6", "Panel7"})
                if (Child<QWidget>(panel)->width() < 100)
                    return false;
            return true;
        },
        5000));
    LetTicksRun(3);
    for (int i = 1; i <= 4; ++i)
        EXPECT_GT(LitPixels(GrabPane(i)), 0) << "pane " << i;
    EXPECT_TRUE(Messages->Shown.empty());
}

// The window closed from inside a modal loop: the command that opened the box goes on, the
// window is destroyed afterwards, and nothing touches what the teardown released.
TEST_F(WindowFaultsTest, ClosingTheWindowWhileABoxIsOpenTearsDownCleanly) {
    const TBoxCase cases[] = {{"open dialog", TBox::OpenDialog},
                              {"load error box", TBox::LoadError},
                              {"about box", TBox::About},
                              {"drawing failure box", TBox::DrawFailure}};
    const QString picture = WritePicture(12, 9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        if (!Form) {
            WindowTest::SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        // The close comes in the box's loop, which then runs on for a while (frames included,
        // except in the failure's own box: the timer does not re-enter its handler).
        int closedAt = -1;
        QElapsedTimer sinceClose;
        auto closeInside = [&] {
            if (closedAt < 0) {
                closedAt = Ticks;
                sinceClose.start();
                Form->close();
            }
            return sinceClose.elapsed() > 300;
        };
        OpenBox(c.Box, closeInside, picture);
        if (c.Box == TBox::OpenDialog) {
            EXPECT_EQ(Form->Field().GridWidth, 12);
            EXPECT_TRUE(Messages->Shown.empty());
        }
        EXPECT_GE(closedAt, 0);
        EXPECT_FALSE(Form->isVisible());
        // Ticks may still run on the hidden window until it is destroyed, as after the
        // application's loop ends.
        QTest::qWait(100);
        Form.reset();
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        // Nothing of the window's is left to run.
        QTest::qWait(200);
        Messages->Shown.clear();
    }
}

// What a user can really do: ask the window manager to close the main window while the
// program's own modal box is open. The box holds the window; once it is closed, the window
// closes as usual.
TEST_F(WindowFaultsTest, CloseRequestWhileARealBoxIsOpenWaitsForTheBox) {
    Form.reset();
    Form = std::make_unique<TfrmQuorlex>(TFormDialogs{std::make_shared<TQtMessageBoxes>(), Opener});
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QObject::connect(Form->Timer(), &QTimer::timeout, [this] { ++Ticks; });
    const unsigned long window = Form->winId();

    bool boxOpen = false, requested = false, visibleWhileBoxOpen = false;
    QTimer poll;
    int step = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        boxOpen = true;
        if (step == 0) {
            requested = testx::SendDeleteWindow(window);
        } else if (step == 10) {
            visibleWhileBoxOpen = Form->isVisible();
            box->close();
        }
        ++step;
    });
    poll.start(50);
    Child<QAction>("N2")->trigger();
    poll.stop();
    ASSERT_TRUE(boxOpen);
    ASSERT_TRUE(requested);
    EXPECT_TRUE(visibleWhileBoxOpen);
    LetTicksRun(2);

    // With the box gone, the same request closes it.
    ASSERT_TRUE(testx::SendDeleteWindow(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 10000));
    Form.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

} // namespace
} // namespace dizerivuz
