#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>

namespace dizerivuz {

// zlib level and PNG row filter of the snapshot's pictures, chosen by measurement on the four
// panes at 1280x960: several times faster than libpng's defaults (level 6, adaptive filters),
// which Qt's writer uses, for files a few per cent larger.
inline constexpr int PngLevel = 1;
inline constexpr int PngFilterSub = 1;

// Writes an RGB32 picture to the device as a lossless 8-bit RGB PNG (no alpha), level PngLevel,
// every row with the Sub filter; up to four bands of rows are deflated side by side on threads
// into the one stream. Returns the reason when the device refuses a write, else an empty string.
QString WritePng(QIODevice &device, const QImage &picture);

} // namespace dizerivuz
