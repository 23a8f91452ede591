#include "FloatingPoint.h"
#include "OpenWith.h"
#include "Process.h"
#include "Startup.h"
#include "Terminal.h"
#include "Texts.h"
#include "Unit1.h"

#include <QApplication>

#include <cstdio>

namespace {

int Answer(const dizerivuz::TTerminalAnswer &answer) {
    // Help or version that never reached a closed or full standard output is a failure.
    if (!dizerivuz::PrintText(answer.ToStandardOutput ? stdout : stderr, answer.Text) &&
        answer.ToStandardOutput)
        return 1;
    return answer.ExitStatus;
}

} // namespace

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory(dizerivuz::ViewerProgram);
    dizerivuz::SetAllocatorThresholds();
    // Help and version before the application object, which needs a display.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    if (const auto answer = dizerivuz::TerminalAnswer(dizerivuz::ParseStartArguments(given), false))
        return Answer(*answer);
    QApplication app(argc, argv);
    // Qt has taken its own options out: anything else the viewer does not know ends it here,
    // before any window.
    const dizerivuz::TStartArguments start =
        dizerivuz::ParseStartArguments(QCoreApplication::arguments());
    if (const auto answer = dizerivuz::TerminalAnswer(start, true))
        return Answer(*answer);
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
