// The viewer's entry exactly as main.cpp runs it, but with an open dialog that answers the
// picture named on the command line: once the window is up it loads that picture, says so on
// standard output and waits to be closed.
#include "FakeDialogs.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_with_picture PICTURE\n");
        return 2;
    }
    auto opener = std::make_shared<dizerivuz::TFakeOpenPictureDialog>();
    opener->Answers = {QString::fromLocal8Bit(argv[1])};
    auto messages = std::make_shared<dizerivuz::TFakeMessageBoxes>();
    auto *form = new dizerivuz::TfrmQuorlex(dizerivuz::TFormDialogs{messages, opener});
    dizerivuz::frmQuorlex = form;
    form->show();
    QTimer::singleShot(0, form, [form, messages] {
        form->bmp1Click();
        std::printf("loaded %dx%d, %zu messages\n", form->Field().GridWidth,
                    form->Field().GridHeight, messages->Shown.size());
        std::fflush(stdout);
    });
    const int status = app.exec();
    delete form;
    return status;
}
