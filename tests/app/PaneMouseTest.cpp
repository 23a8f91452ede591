#include "TestPictures.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCursor>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace dizerivuz {
namespace {

constexpr int PictureWidth = 41;
constexpr int PictureHeight = 31;

// Mouse input on the pane surfaces, with a level picture loaded whose colour tells every point
// apart: red = 3 * column, green = 3 * row, and blue keeps the sum, so every height is 8.
class PaneMouseTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // The real pointer waits over the control strip, where its crossings of the panes
        // cannot hide the probe behind the test's back.
        QCursor::setPos(Form->mapToGlobal(QPoint(100, Form->height() - 50)));
        const QString path = Dir.filePath(QStringLiteral("level.bmp"));
        ASSERT_TRUE(WriteTestPicture(path, {{PictureWidth, PictureHeight}, [](int x, int y) {
                                                return qRgb(3 * x, 3 * y, 240 - 3 * x - 3 * y);
                                            }}));
        Opener->Answers.push_back(path);
        Child<QAction>("bmp1")->trigger();
        ASSERT_TRUE(Messages->Shown.empty());
        ASSERT_EQ(Form->Field().GridWidth, PictureWidth);
    }

    void TearDown() override { QToolTip::hideText(); }

    QWindow *Surface(int i) const { return Form->Pane(i).DC; }
    QSlider *Slider(const char *name) const { return Child<QSlider>(name); }

    void SetCamera(int distance, int angleX, int angleY) {
        Slider("TrackBar2")->setValue(distance);
        Slider("TrackBar4")->setValue(angleX);
        Slider("TrackBar3")->setValue(angleY);
    }

    // Where grid point (x, y) of the level picture appears in pane i, seen from straight above
    // (angle about X 90, about Y 0): columns to the right, rows downwards.
    QPoint AboveView(int i, int x, int y) const {
        const QWindow *surface = Surface(i);
        const double depth = Slider("TrackBar2")->value() - (8.0 - 12.0);
        const double pixelsPerUnit =
            surface->height() / 2.0 / (depth * std::tan(15.0 * std::numbers::pi / 180.0));
        return QPoint(static_cast<int>(std::lround(surface->width() / 2.0 +
                                                   (x - PictureWidth / 2) * pixelsPerUnit)),
                      static_cast<int>(std::lround(surface->height() / 2.0 +
                                                   (y - PictureHeight / 2) * pixelsPerUnit)));
    }

    void Wheel(int i, int angleDelta) {
        const QPointF at(Surface(i)->width() / 2.0, Surface(i)->height() / 2.0);
        QWheelEvent wheel(at, Surface(i)->mapToGlobal(at), QPoint(), QPoint(0, angleDelta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Surface(i), &wheel);
    }

    static QString ProbeShown() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }

    // A tooltip fades out shortly after it is told to go. The closed label is deleted later, and
    // its destructor forgets whichever label is current then: let it go now, so that it cannot
    // forget the next probe shown.
    static bool ProbeGoes() {
        const bool gone = QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone;
    }

    QTemporaryDir Dir;
};

TEST_F(PaneMouseTest, DragInAnyPaneTurnsTheCameraSlidersAndWraps) {
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        SetCamera(200, 40, 20);
        const QPoint start(Surface(i)->width() / 2, Surface(i)->height() / 2);
        QTest::mousePress(Surface(i), Qt::LeftButton, {}, start);
        QTest::mouseMove(Surface(i), start + QPoint(30, 10));
        EXPECT_EQ(Slider("TrackBar3")->value(), 50);
        EXPECT_EQ(Slider("TrackBar4")->value(), 50);
        // Further on: measured from the press, and across the 0/359 seam.
        QTest::mouseMove(Surface(i), start + QPoint(-25, -45));
        EXPECT_EQ(Slider("TrackBar3")->value(), 355);
        EXPECT_EQ(Slider("TrackBar4")->value(), 355);
        EXPECT_EQ(Child<QLabel>("Label3")->text(), QStringLiteral("Поворот по Y (355):"));
        EXPECT_EQ(Child<QLabel>("Label4")->text(), QStringLiteral("Поворот по X (355):"));
        EXPECT_EQ(Slider("TrackBar2")->value(), 200) << "a drag leaves the distance";
        QTest::mouseRelease(Surface(i), Qt::LeftButton, {}, start + QPoint(-25, -45));
        // Moving without the button no longer turns anything.
        QTest::mouseMove(Surface(i), start);
        EXPECT_EQ(Slider("TrackBar3")->value(), 355);
        EXPECT_EQ(Slider("TrackBar4")->value(), 355);
    }
}

TEST_F(PaneMouseTest, OtherButtonsDoNotTurn) {
    const QPoint start(100, 100);
    QTest::mousePress(Surface(2), Qt::RightButton, {}, start);
    QTest::mouseMove(Surface(2), start + QPoint(40, 40));
    QTest::mouseRelease(Surface(2), Qt::RightButton, {}, start + QPoint(40, 40));
    EXPECT_EQ(Slider("TrackBar3")->value(), 20);
    EXPECT_EQ(Slider("TrackBar4")->value(), 40);
}

// A release can go elsewhere, for instance to a message box that opened during the drag; the
// next move without the button must not keep turning the view.
TEST_F(PaneMouseTest, ADragWhoseReleaseWentElsewhereEnds) {
    const QPointF start(100, 100);
    QTest::mousePress(Surface(1), Qt::LeftButton, {}, start.toPoint());
    const QPointF to = start + QPointF(30, 30);
    QMouseEvent hover(QEvent::MouseMove, to, Surface(1)->mapToGlobal(to), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Surface(1), &hover);
    EXPECT_EQ(Slider("TrackBar3")->value(), 20);
    EXPECT_EQ(Slider("TrackBar4")->value(), 40);
    QTest::mouseRelease(Surface(1), Qt::LeftButton, {}, start.toPoint());
}

TEST_F(PaneMouseTest, DraggingChangesAllFourPanesAtTheNextTicks) {
    LetTicksRun();
    QImage before[4];
    for (int i = 1; i <= 4; ++i)
        before[i - 1] = GrabPane(i);
    const QPoint start(50, 50);
    QTest::mousePress(Surface(3), Qt::LeftButton, {}, start);
    QTest::mouseMove(Surface(3), start + QPoint(90, 30));
    QTest::mouseRelease(Surface(3), Qt::LeftButton, {}, start + QPoint(90, 30));
    LetTicksRun();
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(GrabPane(i), before[i - 1]) << "pane " << i;
}

TEST_F(PaneMouseTest, WheelMovesTheDistanceSliderWithinItsLimits) {
    QSlider *distance = Slider("TrackBar2");
    Wheel(1, 120);
    EXPECT_EQ(distance->value(), 190);
    EXPECT_EQ(Child<QLabel>("Label2")->text(), QStringLiteral("Дистанция (190):"));
    Wheel(4, -360);
    EXPECT_EQ(distance->value(), 220);
    for (int step = 0; step < 3; ++step)
        Wheel(2, 40); // a high-resolution wheel, a third of a notch at a time
    EXPECT_EQ(distance->value(), 210);
    for (int step = 0; step < 100; ++step)
        Wheel(3, 120);
    EXPECT_EQ(distance->value(), 20);
    for (int step = 0; step < 100; ++step)
        Wheel(3, -120);
    EXPECT_EQ(distance->value(), 600);
    EXPECT_EQ(Slider("TrackBar3")->value(), 20);
    EXPECT_EQ(Slider("TrackBar4")->value(), 40);
}

TEST_F(PaneMouseTest, ProbeNamesThePointUnderTheCursorInEveryPane) {
    SetCamera(200, 90, 0);
    struct TCase {
        int X, Y;
    };
    for (int i = 1; i <= 4; ++i) {
        for (const TCase c : {TCase{20, 15}, {25, 18}, {12, 9}}) {
            SCOPED_TRACE(testing::Message() << "pane " << i << " point " << c.X << ", " << c.Y);
            QTest::mouseMove(Surface(i), AboveView(i, c.X, c.Y));
            EXPECT_EQ(ProbeShown(), QStringLiteral("Точка (%1, %2)\nВысота: 8,00\nЦвет: %3, %4, %5")
                                        .arg(c.X)
                                        .arg(c.Y)
                                        .arg(3 * c.X)
                                        .arg(3 * c.Y)
                                        .arg(240 - 3 * c.X - 3 * c.Y));
        }
    }
}

TEST_F(PaneMouseTest, NoProbeOverBackgroundWhileDraggingOrWithoutAPicture) {
    SetCamera(200, 90, 0);
    const QPoint centre = AboveView(1, 20, 15);
    QTest::mouseMove(Surface(1), centre);
    ASSERT_FALSE(ProbeShown().isEmpty());

    QTest::mouseMove(Surface(1), QPoint(3, 3));
    EXPECT_TRUE(ProbeGoes()) << "over the background";

    QTest::mouseMove(Surface(1), centre);
    ASSERT_FALSE(ProbeShown().isEmpty());
    QTest::mousePress(Surface(1), Qt::LeftButton, {}, centre);
    QTest::mouseMove(Surface(1), centre + QPoint(1, 0));
    EXPECT_TRUE(ProbeGoes()) << "while dragging";
    QTest::mouseMove(Surface(1), centre);
    QTest::mouseRelease(Surface(1), Qt::LeftButton, {}, centre);

    // A drawing failure clears the record: nothing to probe any more.
    Form->Field().GridWidth = 0;
    Form->Field().GridHeight = 0;
    QTest::mouseMove(Surface(1), centre + QPoint(1, 1));
    EXPECT_TRUE(ProbeGoes()) << "no picture";
}

TEST_F(PaneMouseTest, ProbeFollowsTheViewAfterAWheelStep) {
    SetCamera(200, 90, 0);
    const QPoint centre(Surface(4)->width() / 2, Surface(4)->height() / 2);
    QTest::mouseMove(Surface(4), centre + QPoint(60, 0));
    const QString before = ProbeShown();
    ASSERT_FALSE(before.isEmpty());
    // Closer, the same pixel lies over a point nearer the centre column.
    for (int step = 0; step < 5; ++step)
        Wheel(4, -120);
    const QString after = ProbeShown();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_NE(after, before);
}

// Menu shortcuts through the window's own key handling, with keyboard focus on a slider.
class ShortcutTest : public WindowTest {};

TEST_F(ShortcutTest, MenuShortcutsRunTheirCommands) {
    QSlider *slider = Child<QSlider>("TrackBar3");
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    slider->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }));

    QTest::keyClick(Form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Opener->Owners.size(), 1u) << "Ctrl+O opens the load dialog";

    QTest::keyClick(Form->windowHandle(), Qt::Key_F1);
    ASSERT_EQ(Messages->Shown.size(), 1u) << "F1 shows the About box";
    EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("О программе"));

    // The slider still answers its keys.
    QTest::keyClick(Form->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(slider->value(), 21);
    EXPECT_EQ(Opener->Owners.size(), 1u);
    EXPECT_EQ(Messages->Shown.size(), 1u);

    QTest::keyClick(Form->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); })) << "Ctrl+Q closes";
}

TEST_F(ShortcutTest, MenuItemsShowTheirShortcuts) {
    EXPECT_EQ(Child<QAction>("bmp1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(Child<QAction>("N2")->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Child<QAction>("N3")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

} // namespace
} // namespace dizerivuz
