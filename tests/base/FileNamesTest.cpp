// File names are bytes: whatever is not UTF-8 in them comes back exactly as it went in, and what
// is UTF-8 reads as the text it spells.
#include "FileNames.h"

#include <gtest/gtest.h>

namespace dizerivuz {
namespace {

TEST(FileNames, EveryByteComesBackAsItWent) {
    const struct {
        const char *What;
        QByteArray Bytes;
        bool Utf8;
    } names[] = {
        {"plain", "hills.bmp", true},
        {"Cyrillic", "\xD1\x80\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD1\x84.bmp", true},
        {"four bytes", "\xF0\x9F\x97\xBB.bmp", true},
        {"Latin-1", "caf\xE9.png", false},
        {"a lone lead byte at the end", "name\xC3", false},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         false},
        {"an encoded surrogate", "\xED\xA0\x80.bmp", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"every byte from 0x80 on",
         [] {
             QByteArray all;
             for (int b = 0x80; b <= 0xFF; ++b)
                 all += char(b);
             return all;
         }(),
         false},
    };
    for (const auto &name : names) {
        const QString decoded = DecodeFileName(name.Bytes);
        EXPECT_EQ(EncodeFileName(decoded), name.Bytes) << name.What;
        if (name.Utf8)
            EXPECT_EQ(decoded, QString::fromUtf8(name.Bytes)) << name.What;
        else
            EXPECT_NE(decoded.toUtf8(), name.Bytes) << name.What;
    }
    // Text that holds no escaped byte encodes as UTF-8.
    EXPECT_EQ(EncodeFileName(QStringLiteral("Высота.bmp")), QStringLiteral("Высота.bmp").toUtf8());
}

} // namespace
} // namespace dizerivuz
