#include "TestPictures.h"

#include <QFile>

namespace dizerivuz {

TTestPicture Ramp(QSize size, int blue) {
    const int width = size.width(), height = size.height();
    return {size, [=](int x, int y) { return qRgb(x * 255 / width, y * 255 / height, blue); }};
}

TTestPicture Solid(QSize size, QRgb color) {
    return {size, [=](int, int) { return color; }};
}

TTestPicture Noise(QSize size, std::uint32_t seed) {
    const int width = size.width();
    return {size, [=](int x, int y) {
                // lowbias32 (Chris Wellons): every bit of the place reaches every bit out.
                std::uint32_t h = static_cast<std::uint32_t>(y * width + x) ^ (seed * 0x9E3779B9u);
                h ^= h >> 16;
                h *= 0x7FEB352Du;
                h ^= h >> 15;
                h *= 0x846CA68Bu;
                h ^= h >> 16;
                return h | 0xFF000000u;
            }};
}

QImage TestImage(const TTestPicture &picture) {
    QImage image(picture.Size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = picture.Pattern(x, y);
    }
    return image;
}

bool WriteTestPicture(const QString &path, const TTestPicture &picture) {
    return WriteBitmap(path, TestImage(picture), picture.Bits);
}

bool WriteBitmap(const QString &path, const QImage &image, int bits) {
    QImage stored;
    switch (bits) {
    case 24:
        stored = image.convertToFormat(QImage::Format_RGB888);
        break;
    case 8:
    case 4:
        stored = image.convertToFormat(QImage::Format_Indexed8, Qt::AvoidDither);
        break;
    case 1:
        stored = image.convertToFormat(QImage::Format_Mono, Qt::AvoidDither);
        break;
    default:
        return false;
    }
    // A palette that lost colours would make a different picture.
    const QImage original = image.convertToFormat(QImage::Format_RGB32);
    if (stored.isNull() || stored.convertToFormat(QImage::Format_RGB32) != original ||
        !stored.save(path, "BMP"))
        return false;
    // Qt chooses 4 or 8 bits from the number of colours: the file must have what was asked.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(30);
    return header.size() == 30 && (static_cast<unsigned char>(header[28]) |
                                   static_cast<unsigned char>(header[29]) << 8) == bits;
}

} // namespace dizerivuz
