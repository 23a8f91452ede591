#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

namespace dizerivuz {

// The colour of each point of a synthetic picture, top row first.
using TPattern = std::function<QRgb(int x, int y)>;

// A synthetic test picture: its size, the colour of each point, and the bits per pixel its
// bitmap file stores: 24, or a palette of 8, 4 or 1 bits that must hold its colours exactly.
struct TTestPicture {
    QSize Size;
    TPattern Pattern;
    int Bits = 24;
};

// Red rising across, green rising down, one blue.
TTestPicture Ramp(QSize size, int blue);
// One colour all over.
TTestPicture Solid(QSize size, QRgb color);
// Every point a colour of its own from a hash of its place and the seed: a picture no
// compressor makes much smaller.
TTestPicture Noise(QSize size, std::uint32_t seed);

QImage TestImage(const TTestPicture &picture);

// Writes a bitmap file of the picture, or of an image at `bits` bits per pixel (as above);
// false if it could not be written exactly so.
bool WriteTestPicture(const QString &path, const TTestPicture &picture);
bool WriteBitmap(const QString &path, const QImage &image, int bits = 24);

} // namespace dizerivuz
