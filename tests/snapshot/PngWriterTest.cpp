#include "PngWriter.h"
#include "ShortDevice.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace dizerivuz {
namespace {

QImage Filled(int width, int height, QRgb (*colour)(int x, int y)) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// Noise defeats compression, so the IDAT data spans several output buffers.
QImage Noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

std::uint32_t Get32(const QByteArray &bytes, qsizetype at) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + at;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Checks every chunk's CRC and inflates the image data as one zlib stream, which checks its
// Adler-32 too (a decoder may stop reading before it): true when all is sound and the stream
// holds exactly the filtered rows.
bool ChunksAndStreamSound(const QByteArray &png, int width, int height) {
    std::vector<unsigned char> data;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const std::uint32_t size = Get32(png, at);
        if (at + 12 + static_cast<qsizetype>(size) > png.size())
            return false;
        const auto *type = reinterpret_cast<const Bytef *>(png.constData() + at + 4);
        if (crc32(0, type, size + 4) != Get32(png, at + 8 + size))
            return false;
        if (std::memcmp(type, "IDAT", 4) == 0)
            data.insert(data.end(), type + 4, type + 4 + size);
        at += 12 + size;
    }
    uLongf expected = static_cast<uLongf>(height) * (3 * static_cast<uLongf>(width) + 1);
    std::vector<unsigned char> rows(expected + 1);
    uLongf got = rows.size();
    return uncompress(rows.data(), &got, data.data(), data.size()) == Z_OK && got == expected;
}

TEST(PngWriter, EveryPixelComesBackAsWritten) {
    const struct {
        const char *Name;
        QImage Picture;
    } cases[] = {
        {"one pixel", Filled(1, 1, [](int, int) { return qRgb(200, 10, 99); })},
        {"black", Filled(64, 48, [](int, int) { return qRgb(0, 0, 0); })},
        // Channels that fall from one pixel to the next wrap round in the Sub filter.
        {"steps",
         Filled(37, 5, [](int x, int y) { return qRgb(x % 2 ? 255 : 0, 255 - 7 * x, y); })},
        {"noise", Noise(333, 257)},
        // Four bands of rows deflated apart and joined.
        {"tall", Noise(1, 700)},
        {"wide", Noise(1280, 960)},
    };
    for (const auto &c : cases) {
        QBuffer buffer;
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        EXPECT_EQ(WritePng(buffer, c.Picture), QString()) << c.Name;
        const QByteArray &bytes = buffer.data();
        ASSERT_GT(bytes.size(), 33) << c.Name;
        EXPECT_EQ(bytes[25], 2) << c.Name << ": not 8-bit RGB"; // colour type in IHDR
        EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("0000000049454e44ae426082"))) << c.Name;
        EXPECT_TRUE(ChunksAndStreamSound(bytes, c.Picture.width(), c.Picture.height())) << c.Name;
        QImage back;
        ASSERT_TRUE(back.loadFromData(bytes, "PNG")) << c.Name;
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c.Picture) << c.Name;
    }
}

TEST(PngWriter, ReportsADeviceThatRefusesAtAnyPoint) {
    const QImage picture = Noise(300, 300); // more than one IDAT chunk
    QBuffer whole;
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    ASSERT_EQ(WritePng(whole, picture), QString());
    const qint64 size = whole.data().size();
    // In the signature, the header, the image data and the end chunk.
    for (qint64 room : {qint64{0}, qint64{20}, size / 2, size - 4}) {
        TShortDevice device(room);
        EXPECT_EQ(WritePng(device, picture), "no room left") << "room " << room;
    }
}

} // namespace
} // namespace dizerivuz
