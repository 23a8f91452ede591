#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    QApplication app(argc, argv);
    auto *form = new dizerivuz::TfrmQuorlex;
    dizerivuz::frmQuorlex = form;
    form->show();
    const int status = app.exec();
    // The window's destroy handler tears down the timer, the record and the pane contexts.
    delete form;
    return status;
}
