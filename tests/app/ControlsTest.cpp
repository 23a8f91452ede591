/*
 * Moves the window's sliders and drags its splitters, then checks the captions, the timer and the
 * pane sizes that follow. The slider test builds a fresh window for each row of a table and
 * compares every caption, moved or not. The layout tests share ExpectHalves, which waits for the
 * event loop to snap the panes back before it measures them. Sizes are compared with one another
 * or with a size read before the drag, seldom with fixed pixels.
 */
#include "Gestures.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace dizerivuz {
namespace {

// TrackBar counts from 1 and names both the slider and its label. Interval is what the timer must
// hold after the move: 50 wherever a slider other than the first moves.
struct TSliderMove {
    int TrackBar;
    int Requested;
    const char *Caption;
    int Interval;
};

// Indexed by slider number less one: the caption of Label3 is StartCaptions[2].
const char *const StartCaptions[] = {
    "Время перерисовки (50 мс):", "Дистанция (200):", "Поворот по Y (20):", "Поворот по X (40):"};

TEST_F(WindowTest, SliderMovesSetTheirCaptionAndOnlyTheFirstSetsTheTimer) {
    const TSliderMove moves[] = {
        {1, 40, "Время перерисовки (40 мс):", 40},
        {1, 2000, "Время перерисовки (2000 мс):", 2000},
        {1, 120, "Время перерисовки (120 мс):", 120},
        {1, 5000, "Время перерисовки (2000 мс):", 2000}, // the slider stops at its maximum
        {2, 20, "Дистанция (20):", 50},
        {2, 600, "Дистанция (600):", 50},
        {3, 0, "Поворот по Y (0):", 50},
        {3, 359, "Поворот по Y (359):", 50},
        {4, 0, "Поворот по X (0):", 50},
        {4, 359, "Поворот по X (359):", 50},
    };
    for (const TSliderMove &move : moves) {
        // Each move starts from a fresh window, so the other captions are the stored ones.
        Form.reset();
        // The framework runs SetUp once per test, so each later window has to be made by hand
        // after the old one is destroyed.
        SetUp();
        const QString slider = QStringLiteral("TrackBar%1").arg(move.TrackBar);
        const QString label = QStringLiteral("Label%1").arg(move.TrackBar);
        Form->findChild<QSlider *>(slider)->setValue(move.Requested);
        SCOPED_TRACE(slider.toStdString() + " -> " + std::to_string(move.Requested));
        EXPECT_EQ(Form->findChild<QLabel *>(label)->text(), QString::fromUtf8(move.Caption));
        // The caption is worked out from the value the slider took, not the one requested: asked
        // for 5000 it holds 2000, and both texts must say 2000.
        EXPECT_EQ(TrackBarCaption(move.TrackBar, Form->findChild<QSlider *>(slider)->value()),
                  QString::fromUtf8(move.Caption));
        EXPECT_EQ(Form->Timer()->interval(), move.Interval);
        EXPECT_TRUE(Form->Timer()->isActive());
        for (int other = 1; other <= 4; ++other)
            if (other != move.TrackBar) {
                EXPECT_EQ(Form->findChild<QLabel *>(QStringLiteral("Label%1").arg(other))->text(),
                          QString::fromUtf8(StartCaptions[other - 1]));
            }
    }
}

class PaneLayoutTest : public WindowTest {
protected:
    // The wait's result is dropped because the same sizes are checked again below, where a failure
    // prints the actual numbers. Halves round down: a client height of 611 wants a row of 305.
    void ExpectHalves() {
        auto *panel3 = Child<QWidget>("Panel3");
        // The snap runs from the event loop once the layout pass that resized the row is over.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                return panel3->height() == Form->centralWidget()->height() / 2 &&
                       Child<QWidget>("Panel4")->width() == panel3->width() / 2 &&
                       Child<QWidget>("Panel5")->width() == panel3->width() / 2;
            },
            5000));
        const int clientHeight = Form->centralWidget()->height();
        EXPECT_EQ(panel3->height(), clientHeight / 2) << "client height " << clientHeight;
        EXPECT_EQ(Child<QWidget>("Panel4")->width(), panel3->width() / 2);
        EXPECT_EQ(Child<QWidget>("Panel5")->width(), panel3->width() / 2);
    }
};

TEST_F(PaneLayoutTest, TopRowTakesHalfTheClientHeightAndLeftPanesHalfItsWidth) {
    LetTicksRun();
    ExpectHalves();
    // The right-hand panes get the rest, beside a handle of the stored width.
    auto *panel3 = Child<QWidget>("Panel3");
    auto *panel4 = Child<QWidget>("Panel4");
    // QRect's right() is the last column inside the pane, so 1 steps past it and 3 is the handle:
    // a pane ending at 299 puts its neighbour at 303.
    EXPECT_EQ(Child<QWidget>("Panel6")->geometry().left(), panel4->geometry().right() + 1 + 3);
    EXPECT_EQ(Child<QWidget>("Panel6")->geometry().right(), panel3->contentsRect().width() - 1);
    EXPECT_EQ(Child<QWidget>("Panel1")->width(), 200);
}

TEST_F(PaneLayoutTest, ResizingTheWindowSnapsBack) {
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(903, 611);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->width() == 903; }, 5000));
    ExpectHalves();
    EXPECT_EQ(Child<QWidget>("Panel3")->height(), Form->centralWidget()->height() / 2);
}

TEST_F(PaneLayoutTest, DraggingTheOuterSplittersSnapsBack) {
    LetTicksRun();
    auto *panel3 = Child<QWidget>("Panel3");
    const int topRow = panel3->height();

    DragHandle(Child<QSplitter>("Splitter2"), 60);
    // Checked without a wait: the row must be back by the time DragHandle returns.
    EXPECT_EQ(panel3->height(), topRow);
    ExpectHalves();

    const int stripWidth = Child<QWidget>("Panel1")->width();
    DragHandle(Child<QSplitter>("Splitter1"), 77);
    // The handle lands within a pixel of where it was let go.
    EXPECT_NEAR(Child<QWidget>("Panel1")->width(), stripWidth + 77, 1);
    // The strip keeps its new width; the panes must be halves of what Panel3 now has.
    ExpectHalves();
}

TEST_F(PaneLayoutTest, DraggingAPaneSplitterKeepsItsWidthUntilTheTopRowResizes) {
    LetTicksRun();
    const int half = Child<QWidget>("Panel3")->width() / 2;
    DragHandle(Child<QSplitter>("Splitter3"), -50);
    const int top = Child<QWidget>("Panel4")->width();
    EXPECT_NEAR(top, half - 50, 1);
    DragHandle(Child<QSplitter>("Splitter4"), 40);
    const int bottom = Child<QWidget>("Panel5")->width();
    EXPECT_NEAR(bottom, half + 40, 1);
    // Gives a late snap the chance to happen, so that the unchanged widths below mean something.
    LetTicksRun();
    EXPECT_EQ(Child<QWidget>("Panel4")->width(), top);
    EXPECT_EQ(Child<QWidget>("Panel5")->width(), bottom);

    DragHandle(Child<QSplitter>("Splitter1"), 30);
    ExpectHalves();
}

} // namespace
} // namespace dizerivuz
