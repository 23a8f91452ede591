#include "Bitmap.h"

#include <QImageReader>

namespace dizerivuz {

void TBitmap::SetWidth(int width) {
    if (width <= 0)
        Picture = QImage();
}

void TBitmap::SetHeight(int height) {
    if (height <= 0)
        Picture = QImage();
}

void TBitmap::LoadFromFile(const QString &fileName) {
    Picture = QImage();
    QImageReader reader(fileName, "bmp");
    QImage image = reader.read();
    if (image.isNull())
        throw TBitmapError(reader.errorString().toStdString());
    Picture = image.convertToFormat(QImage::Format_RGB32);
}

int TBitmap::Width() const { return Picture.width(); }
int TBitmap::Height() const { return Picture.height(); }

TRgb TBitmap::Pixel(int x, int y) const {
    const QRgb p = Picture.pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

} // namespace dizerivuz
