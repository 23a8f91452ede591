#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dizerivuz {

// A file name is bytes, and not always UTF-8. Both programs carry names in a QString that keeps
// every byte: what is UTF-8 as its characters, and each byte that is not as a code unit of its
// own, U+DC80 to U+DCFF (no UTF-8 text holds these lone surrogates). Qt's own conversions would
// turn such bytes into U+FFFD: a name is found, written and printed byte for byte only through
// these.
QString DecodeFileName(const QByteArray &bytes);
QByteArray EncodeFileName(const QString &name);

// The arguments in argv[0..argc), decoded as file names.
QStringList DecodedArguments(int argc, const char *const *argv);

// Whether something of that name is there (through symbolic links).
bool FileExists(const QString &name);

// Whether the name is a regular file (through symbolic links), without opening it.
bool IsRegularFile(const QString &name);

} // namespace dizerivuz
