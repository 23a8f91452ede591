#include "FileNames.h"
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
    dizerivuz::OpenClosedStandardDescriptors();
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory(dizerivuz::ViewerProgram);
    dizerivuz::SetAllocatorThresholds();
    // Help and version before the application object, which needs a display.
    const QStringList given = dizerivuz::DecodedArguments(argc, argv);
    const dizerivuz::TStartArguments early = dizerivuz::ParseStartArguments(given);
    if (const auto answer = dizerivuz::TerminalAnswer(early, false))
        return Answer(*answer);
    const bool displayNamed = dizerivuz::DisplayNamed(given, qEnvironmentVariable("DISPLAY"),
                                                      qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                      qEnvironmentVariable("QT_QPA_PLATFORM"));
    if (const auto answer = dizerivuz::NoDisplayAnswer(early, displayNamed))
        return Answer(*answer);
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv: anything else the viewer does not know ends it
    // here, before any window. Names keep every byte, as Qt's own list of arguments would not.
    const QStringList arguments = dizerivuz::DecodedArguments(argc, argv);
    const dizerivuz::TStartArguments start = dizerivuz::ParseStartArguments(arguments);
    if (const auto answer = dizerivuz::TerminalAnswer(start, true))
        return Answer(*answer);
    dizerivuz::InstallRussianInterface(app);
    dizerivuz::KeepNoSettings();
    auto *form = new dizerivuz::TfrmQuorlex;
    dizerivuz::frmQuorlex = form;
    form->show();
    // Once the loop runs and the window is up, so that a message of the load shows over it.
    QMetaObject::invokeMethod(
        form, [form, arguments] { form->OpenStartArguments(arguments); }, Qt::QueuedConnection);
    const int status = app.exec();
    // The window's destroy handler tears down the timer, the record and the pane contexts.
    delete form;
    return status;
}
