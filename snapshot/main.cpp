#include "FloatingPoint.h"
#include "Memory.h"
#include "Snapshot.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void Print(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
}

} // namespace

int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    dizerivuz::ExitOnUncaughtOutOfMemory(dizerivuz::SnapshotProgram);
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const dizerivuz::TSnapshotArguments parsed = dizerivuz::ParseSnapshotArguments(arguments);
    if (!parsed.HelpText.isEmpty()) {
        Print(stdout, parsed.HelpText);
        return 0;
    }
    if (!parsed.Options) {
        Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.")
                          .arg(QString::fromLatin1(dizerivuz::SnapshotProgram), parsed.UsageError));
        return 2;
    }
    dizerivuz::TSnapshotResult result;
    try {
        result = dizerivuz::RunSnapshot(*parsed.Options);
    } catch (const std::bad_alloc &) {
        result = {1, QString::fromLatin1(dizerivuz::SnapshotProgram) +
                         QStringLiteral(": out of memory")};
    }
    if (!result.Message.isEmpty())
        Print(stderr, result.Message);
    return result.ExitCode;
}
