#pragma once

#include "FakeDialogs.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QWindow>

namespace dizerivuz {

// A shown main window with recording fakes for every dialog.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages = std::make_shared<TFakeMessageBoxes>();
        Opener = std::make_shared<TFakeOpenPictureDialog>();
        Form = std::make_unique<TfrmQuorlex>(TFormDialogs{Messages, Opener});
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Pane(i).DC));
    }

    template <class T> T *Child(const char *name) const {
        T *child = Form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Lets the timer run a few frames.
    static void LetTicksRun(int milliseconds = 300) { QTest::qWait(milliseconds); }

    // What the X server shows of pane i.
    QImage GrabPane(int i) const {
        QWindow *surface = Form->Pane(i).DC;
        return surface->screen()
            ->grabWindow(surface->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    std::shared_ptr<TFakeMessageBoxes> Messages;
    std::shared_ptr<TFakeOpenPictureDialog> Opener;
    std::unique_ptr<TfrmQuorlex> Form;
};

} // namespace dizerivuz
