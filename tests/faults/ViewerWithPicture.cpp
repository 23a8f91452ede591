// The viewer's entry exactly as main.cpp runs it, but with fake dialogs: once the window is up it
// loads the picture named on the command line, says so on standard output and waits to be
// closed. With "open-dialog" or "message-box" after the picture, the open dialog of that load or
// a message box after it stays open, running events, until the window has been closed. It says
// "3 frames" once the third frame is drawn.
#include "FakeDialogs.h"
#include "FloatingPoint.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    QApplication app(argc, argv);
    const bool holdDialog = argc == 3 && std::strcmp(argv[2], "open-dialog") == 0;
    const bool holdBox = argc == 3 && std::strcmp(argv[2], "message-box") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !holdDialog && !holdBox)) {
        std::fprintf(stderr, "usage: viewer_with_picture PICTURE [open-dialog|message-box]\n");
        return 2;
    }
    auto opener = std::make_shared<dizerivuz::TFakeOpenPictureDialog>();
    opener->Answers = {QString::fromLocal8Bit(argv[1])};
    auto messages = std::make_shared<dizerivuz::TFakeMessageBoxes>();
    auto *form = new dizerivuz::TfrmQuorlex(dizerivuz::TFormDialogs{messages, opener});
    dizerivuz::frmQuorlex = form;

    // Open until the window is closed from outside.
    bool said = false;
    auto untilClosed = [form, &said] {
        if (!said) {
            said = true;
            std::printf("box open\n");
            std::fflush(stdout);
        }
        return !form->isVisible();
    };
    if (holdDialog)
        opener->CloseWhen = untilClosed;
    int frames = 0;
    QObject::connect(form, &dizerivuz::TfrmQuorlex::FrameDrawn, [&frames] {
        if (++frames == 3) {
            std::printf("3 frames\n");
            std::fflush(stdout);
        }
    });
    form->show();
    QTimer::singleShot(0, form, [=] {
        form->bmp1Click();
        std::printf("loaded %dx%d, %zu messages\n", form->Field().GridWidth,
                    form->Field().GridHeight, messages->Shown.size());
        std::fflush(stdout);
        if (holdBox) {
            messages->CloseWhen = untilClosed;
            form->N2Click();
        }
    });
    const int status = app.exec();
    delete form;
    return status;
}
