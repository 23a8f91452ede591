#include "Terminal.h"

#include "FileNames.h"
#include "Process.h"

#include <cerrno>

#include <QStringList>

namespace dizerivuz {

bool PrintText(std::FILE *stream, const QString &text) {
    // A stream closed when the program started leads to /dev/null: nothing reaches the caller.
    if (StandardDescriptorWasClosed(fileno(stream))) {
        errno = EBADF;
        return false;
    }
    // Names come out byte for byte as they were given, UTF-8 or not.
    const QByteArray bytes = EncodeFileName(text);
    bool whole = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                             stream) == static_cast<std::size_t>(bytes.size());
    if (!text.endsWith(QLatin1Char('\n')))
        whole = std::fputc('\n', stream) != EOF && whole;
    return std::fflush(stream) == 0 && whole;
}

QString ProgramLines(const char *program, const QString &text) {
    QString lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines += QString::fromLatin1(program) + QStringLiteral(": ") + line + QLatin1Char('\n');
    return lines;
}

void PrintProgramLines(const char *program, const QString &text) {
    if (const QString lines = ProgramLines(program, text); !lines.isEmpty())
        PrintText(stderr, lines);
}

} // namespace dizerivuz
