#pragma once

#include "FakeDialogs.h"
#include "PaneReaders.h"
#include "PaneTiles.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTest>

namespace dizerivuz {

// The panel each pane draws in, pane 1 first.
inline constexpr const char *PanePanels[4] = {"Panel4", "Panel6", "Panel5", "Panel7"};

// A shown main window with recording fakes for every dialog.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages = std::make_shared<TFakeMessageBoxes>();
        Opener = std::make_shared<TFakeOpenPictureDialog>();
        Saver = std::make_shared<TFakeSaveFileDialog>();
        Form = std::make_unique<TfrmQuorlex>(TFormDialogs{Messages, Opener, Saver});
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Pane(i).DC));
        // Every test starts from the laid-out window: on a busy machine the panes' split and
        // their surfaces' sizes come some events after the window shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PanesLaidOut(); }, 30000))
            << "the panes never took their split";
        // Counted once the tick's frame is drawn: ticks wait for the loop to be idle.
        QObject::connect(Form.get(), &TfrmQuorlex::FrameDrawn, [this] { ++Ticks; });
    }

    template <class T> T *Child(const char *name) const {
        T *child = Form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Whether the display server has given every pane's surface its panel's size: on a busy
    // machine a surface may keep an older size for a while after the layout has changed.
    bool PaneSurfacesFitTheirPanels() const {
        for (int i = 1; i <= 4; ++i)
            if (Form->Pane(i).DC->size() != Child<QWidget>(PanePanels[i - 1])->size())
                return false;
        return true;
    }
    // Whether the panes' splitters have the split the window gives them (the top row half the
    // client area's height, the left panes half of Panel3's width, rounded down) and the panes'
    // surfaces their panels' sizes.
    bool PanesLaidOut() const {
        const TTile topLeft =
            PaneTiles(Child<QWidget>("Panel3")->width(), Form->centralWidget()->height())[0];
        return Child<QSplitter>("Splitter2")->sizes().value(0) == topLeft.Height &&
               Child<QSplitter>("Splitter3")->sizes().value(0) == topLeft.Width &&
               Child<QSplitter>("Splitter4")->sizes().value(0) == topLeft.Width &&
               PaneSurfacesFitTheirPanels();
    }
    bool WaitForPaneSurfaces() {
        return QTest::qWaitFor([&] { return PaneSurfacesFitTheirPanels(); }, 30000);
    }

    // Lets the timer run `count` more frames, however slow the machine.
    void LetTicksRun(int count = 3) {
        const int until = Ticks + count;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Ticks >= until; }, 30000));
    }

    // What the X server shows of pane i.
    QImage GrabPane(int i) const { return GrabPaneFromScreen(*Form, i); }

    // Where the line the window shows over its panes lies in pane i, in the pane's pixels and a
    // pixel wider all round; empty while it is hidden.
    QRect NoteOver(int i) const {
        const auto *note = Form->findChild<QWidget *>(QStringLiteral("PanesNote"));
        if (!note || !note->isVisible())
            return {};
        const QWidget *panel = Child<QWidget>(PanePanels[i - 1]);
        const qreal ratio = panel->devicePixelRatioF();
        const QRect inPanel(panel->mapFrom(Form.get(), note->pos()), note->size());
        return QRectF(QPointF(inPanel.topLeft()) * ratio, QSizeF(inPanel.size()) * ratio)
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    }

    std::shared_ptr<TFakeMessageBoxes> Messages;
    std::shared_ptr<TFakeOpenPictureDialog> Opener;
    std::shared_ptr<TFakeSaveFileDialog> Saver;
    std::unique_ptr<TfrmQuorlex> Form;
    int Ticks = 0;
};

} // namespace dizerivuz
