#include "FileNames.h"
#include "FloatingPoint.h"
#include "Process.h"
#include "Snapshot.h"
#include "Terminal.h"
#include "Texts.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Qt's own warnings keep the command's form on standard error.
void PrintQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    dizerivuz::PrintProgramLines(dizerivuz::SnapshotProgram, message);
}

} // namespace

int main(int argc, char **argv) {
    dizerivuz::OpenClosedStandardDescriptors();
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory(dizerivuz::SnapshotProgram);
    dizerivuz::SetAllocatorThresholds();
    qInstallMessageHandler(PrintQtMessage);
    // Mesa's EGL writes its warnings ("libEGL warning: ...") to our standard error in a form of
    // its own; the failure they explain is reported in ours. EGL_LOG_LEVEL set by the user wins.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
    QCoreApplication app(argc, argv);
    // Names keep every byte, as Qt's own list of arguments would not.
    QStringList arguments = dizerivuz::DecodedArguments(argc, argv);
    arguments.removeFirst();
    const dizerivuz::TSnapshotArguments parsed = dizerivuz::ParseSnapshotArguments(arguments);
    if (!parsed.StandardOutput.isEmpty()) {
        // The help sent to a full disk is not an answer given.
        if (!dizerivuz::PrintText(stdout, parsed.StandardOutput)) {
            dizerivuz::PrintProgramLines(dizerivuz::SnapshotProgram,
                                         QStringLiteral("cannot write to standard output: ") +
                                             QString::fromLocal8Bit(std::strerror(errno)));
            return 1;
        }
        return 0;
    }
    if (!parsed.Options) {
        dizerivuz::PrintText(
            stderr, dizerivuz::UsageErrorText(dizerivuz::SnapshotProgram, parsed.UsageError));
        return 2;
    }
    dizerivuz::TSnapshotResult result;
    try {
        result = dizerivuz::RunSnapshot(*parsed.Options);
    } catch (const std::bad_alloc &) {
        result = {1, dizerivuz::ProgramLines(QStringLiteral("out of memory"))};
    }
    if (!result.Message.isEmpty())
        dizerivuz::PrintText(stderr, result.Message);
    return result.ExitCode;
}
