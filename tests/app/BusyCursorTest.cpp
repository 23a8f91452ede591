// The busy cursor says when the window cannot answer: from a load until the new picture's first
// frame, and while frames are long; never over a box, never left behind.
#include "HookedPanes.h"
#include "TestPictures.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

bool WaitCursorShown() {
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

class BusyCursorTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        WindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // Frames by hand, each taking what the test says on the window's clock.
        Form->Timer()->stop();
        QTest::qWait(50);
        Form->SetFrameClock([this] { return Now; });
        Panes = std::make_unique<THookedPanes>(*Form);
        Panes->Pane(2).BeforeDrawing = [this] { Now += FrameTakes; };
    }
    void TearDown() override { Panes.reset(); }

    QString WritePicture(const char *name, int width, int height) {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(WriteTestPicture(path, Solid({width, height}, qRgb(90, 160, 40))));
        return path;
    }

    void Frame(std::chrono::milliseconds takes) {
        FrameTakes = takes;
        Form->Timer1Timer();
    }

    // What the user sees: the application's cursor.
    bool Busy() const { return WaitCursorShown(); }

    QTemporaryDir Dir;
    std::unique_ptr<THookedPanes> Panes;
    std::chrono::steady_clock::time_point Now{};
    std::chrono::milliseconds FrameTakes{0};
};

TEST_F(BusyCursorTest, FromTheLoadUntilTheNewPicturesFirstFrame) {
    EXPECT_FALSE(Busy());
    Form->LoadPicture(WritePicture("a.bmp", 40, 30));
    ASSERT_EQ(Form->Field().GridWidth, 40);
    EXPECT_TRUE(Busy());
    Frame(10ms);
    EXPECT_FALSE(Busy());
    // A picture too small to draw still ends the wait with its first frame.
    Form->LoadPicture(WritePicture("tiny.bmp", 3, 3));
    ASSERT_EQ(Form->Field().GridWidth, 3);
    EXPECT_TRUE(Busy());
    Frame(10ms);
    EXPECT_FALSE(Busy());
}

TEST_F(BusyCursorTest, WhileFramesAreLongUntilOneIsShortOrNoPictureIsLoaded) {
    Form->LoadPicture(WritePicture("a.bmp", 40, 30));
    const struct {
        std::chrono::milliseconds Takes;
        bool Loaded;
        bool Busy;
    } frames[] = {
        {600ms, true, true},  {600ms, true, true},   {450ms, true, false},
        {450ms, true, false}, {501ms, true, true},   {499ms, true, false},
        {900ms, true, true},  {900ms, false, false}, {900ms, false, false},
    };
    int i = 0;
    for (const auto &f : frames) {
        SCOPED_TRACE(i++);
        if (!f.Loaded) {
            // The record as a drawing failure leaves it: dimensions cleared, grids kept.
            Form->Field().GridWidth = 0;
            Form->Field().GridHeight = 0;
        }
        Frame(f.Takes);
        EXPECT_EQ(Busy(), f.Busy);
    }
}

// A failed load takes its own busy cursor away before its message, which shows the normal
// cursor even while frames are long; the long frames' cursor comes back after it.
TEST_F(BusyCursorTest, FailedLoadLeavesNoneBehindAndItsBoxShowsTheNormalCursor) {
    const QString broken = Dir.filePath(QStringLiteral("broken.bmp"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BM not a bitmap");
    }
    const struct {
        const char *What;
        QString Path;
        bool LongFrames;
    } cases[] = {
        {"missing file", Dir.filePath(QStringLiteral("missing.bmp")), false},
        {"broken file", broken, false},
        {"broken file while frames are long", broken, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        Form->LoadPicture(WritePicture("good.bmp", 40, 30));
        Frame(c.LongFrames ? 700ms : 10ms);
        ASSERT_EQ(Busy(), c.LongFrames);
        bool busyAtShow = true;
        Messages->Shown.clear();
        Messages->OnShow = [&] { busyAtShow = Busy(); };
        Form->LoadPicture(c.Path);
        ASSERT_EQ(Messages->Shown.size(), 1u);
        EXPECT_FALSE(busyAtShow);
        EXPECT_EQ(Busy(), c.LongFrames);
        Messages->OnShow = nullptr;
        Frame(10ms);
        EXPECT_FALSE(Busy());
    }
}

TEST_F(BusyCursorTest, DrawingFailureBoxShowsTheNormalCursorAndLeavesNoneBehind) {
    Form->LoadPicture(WritePicture("a.bmp", 40, 30));
    Frame(700ms);
    ASSERT_TRUE(Busy());
    // A new load waits for its first frame, and that frame fails.
    Form->LoadPicture(WritePicture("b.bmp", 20, 20));
    ASSERT_TRUE(Busy());
    THeightField &field = Form->Field();
    ReleaseGrids(field);
    field.GridWidth = 10;
    field.GridHeight = 10;
    bool busyAtShow = true;
    Messages->OnShow = [&] { busyAtShow = Busy(); };
    Frame(700ms);
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_FALSE(busyAtShow);
    EXPECT_FALSE(Busy());
}

TEST_F(BusyCursorTest, ClosingTheWindowLeavesNoneBehind) {
    const struct {
        const char *What;
        bool LongFrames;
    } cases[] = {{"waiting for the first frame", false}, {"frames are long", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        if (!Form) {
            WindowTest::SetUp();
            ASSERT_FALSE(HasFatalFailure());
            Form->Timer()->stop();
            Form->SetFrameClock([this] { return Now; });
            Panes = std::make_unique<THookedPanes>(*Form);
            Panes->Pane(2).BeforeDrawing = [this] { Now += FrameTakes; };
        }
        Form->LoadPicture(WritePicture("a.bmp", 40, 30));
        if (c.LongFrames)
            Frame(800ms);
        ASSERT_TRUE(Busy());
        Child<QAction>("N3")->trigger();
        Panes.reset();
        Form.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace
} // namespace dizerivuz
