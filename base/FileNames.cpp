/*
 * Turns the bytes of a file name into a QString and back, and asks the system about files by the
 * encoded name. Decoding cuts the bytes into UTF-8 sequences and gives each byte that fits none a
 * lone low surrogate; encoding turns those surrogates back into single bytes before a name reaches
 * stat.
 */
#include "FileNames.h"

#include <sys/stat.h>

namespace dizerivuz {

namespace {

// Added to a byte from 0x80 to 0xFF, this gives the byte's code unit: 0xE9 becomes U+DCE9.
constexpr char16_t EscapedByte = 0xDC00;

// The length of the well-formed UTF-8 sequence at p (no overlong forms, no surrogates, nothing
// past U+10FFFF), or 0.
int SequenceLength(const unsigned char *p, qsizetype left) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length;
    // Four lead bytes narrow this range. After 0xED a second byte above 0x9F would spell a
    // surrogate, so ED B2 80 is refused and becomes U+DCED, U+DCB2, U+DC80.
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so no byte past the end is read.
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

QString DecodeFileName(const QByteArray &bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        const int length = SequenceLength(p + at, size - at);
        if (length == 0) {
            name.append(QChar(char16_t(EscapedByte + p[at])));
            // Only one byte is given up, since the next may start a good sequence.
            ++at;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + at, length));
        at += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString &name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype size = name.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = name.at(at).unicode();
        // Pairs come before the escape test because their second half can lie in its range:
        // U+1F480 is D83D DC80.
        if (QChar::isHighSurrogate(unit) && at + 1 < size &&
            QChar::isLowSurrogate(name.at(at + 1).unicode())) {
            bytes += QStringView(name).mid(at, 2).toUtf8();
            ++at;
        } else if (unit >= EscapedByte + 0x80 && unit <= EscapedByte + 0xFF) {
            bytes += char(unit - EscapedByte);
        } else {
            // A lone surrogate of any other kind comes out as U+FFFD.
            bytes += QStringView(name).mid(at, 1).toUtf8();
        }
    }
    return bytes;
}

QStringList DecodedArguments(int argc, const char *const *argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(DecodeFileName(QByteArray(argv[i])));
    return arguments;
}

bool FileExists(const QString &name) {
    struct stat s {};
    return stat(EncodeFileName(name).constData(), &s) == 0;
}

bool IsRegularFile(const QString &name) {
    struct stat s {};
    return stat(EncodeFileName(name).constData(), &s) == 0 && S_ISREG(s.st_mode);
}

} // namespace dizerivuz
