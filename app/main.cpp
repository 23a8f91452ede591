#include "FloatingPoint.h"
#include "Memory.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory("dizerivuz");
    QApplication app(argc, argv);
    dizerivuz::InstallRussianInterface(app);
    dizerivuz::KeepNoSettings();
    auto *form = new dizerivuz::TfrmQuorlex;
    dizerivuz::frmQuorlex = form;
    form->show();
    // Once the loop runs and the window is up, so that a message of the load shows over it.
    QMetaObject::invokeMethod(
        form, [form] { form->OpenStartArguments(QCoreApplication::arguments()); },
        Qt::QueuedConnection);
    const int status = app.exec();
    // The window's destroy handler tears down the timer, the record and the pane contexts.
    delete form;
    return status;
}
