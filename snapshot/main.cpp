#include "FloatingPoint.h"
#include "Memory.h"
#include "Snapshot.h"
#include "Texts.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// False when the stream refused part of it, with errno saying why.
bool Print(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    const auto size = static_cast<std::size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stream) != size)
        return false;
    return text.endsWith(QLatin1Char('\n')) || std::fputc('\n', stream) != EOF;
}

// Qt's own warnings keep the command's form on standard error.
void PrintQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    Print(stderr, dizerivuz::ProgramLines(message));
}

} // namespace

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory(dizerivuz::SnapshotProgram);
    qInstallMessageHandler(PrintQtMessage);
    // Mesa's EGL writes its warnings ("libEGL warning: ...") to our standard error in a form of
    // its own; the failure they explain is reported in ours. EGL_LOG_LEVEL set by the user wins.
    setenv("EGL_LOG_LEVEL", "fatal", 0);
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const dizerivuz::TSnapshotArguments parsed = dizerivuz::ParseSnapshotArguments(arguments);
    if (!parsed.StandardOutput.isEmpty()) {
        // The help sent to a full disk is not an answer given, whether the refusal comes while
        // it is written (a help longer than the stream's buffer) or when it is flushed.
        if (!Print(stdout, parsed.StandardOutput) || std::fflush(stdout) != 0) {
            Print(stderr, dizerivuz::ProgramLines(QStringLiteral("cannot write to standard "
                                                                 "output: ") +
                                                  QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        return 0;
    }
    if (!parsed.Options) {
        Print(stderr, dizerivuz::UsageErrorText(dizerivuz::SnapshotProgram, parsed.UsageError));
        return 2;
    }
    dizerivuz::TSnapshotResult result;
    try {
        result = dizerivuz::RunSnapshot(*parsed.Options);
    } catch (const std::bad_alloc &) {
        result = {1, dizerivuz::ProgramLines(QStringLiteral("out of memory"))};
    }
    if (!result.Message.isEmpty())
        Print(stderr, result.Message);
    return result.ExitCode;
}
