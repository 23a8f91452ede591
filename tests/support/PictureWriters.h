#pragma once

// Test pictures in the kinds the load reads besides BMP, written through each kind's own library
// (PNM by hand) with the options the tests vary. The source is an image of Format_RGB32 (bytes)
// or Format_RGBX64 (16 bits a channel): grey kinds take its red channel, palette kinds its
// colours, of which there must be no more than the depth holds. Each writer gives false when it
// cannot write the picture exactly so.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace dizerivuz {

enum class TColorKind { Grey, GreyAlpha, Rgb, RgbAlpha, Palette, PaletteAlpha };

struct TPngOptions {
    TColorKind Kind = TColorKind::Rgb;
    int Bits = 8; // 1, 2, 4, 8 or 16 as the colour type allows
    bool Interlaced = false;
};
bool WritePng(const QString &path, const QImage &image, const TPngOptions &options = {});

struct TJpegOptions {
    bool Progressive = false;
    bool Grey = false;
    bool Subsampled = true; // 4:2:0, else 4:4:4
    int Quality = 90;
    int RestartRows = 0; // a restart marker every so many rows of blocks
};
bool WriteJpeg(const QString &path, const QImage &image, const TJpegOptions &options = {});

enum class TTiffCompression { None, Lzw, Deflate, PackBits };

struct TTiffOptions {
    TColorKind Kind = TColorKind::Rgb; // Grey, GreyAlpha, Rgb, RgbAlpha or Palette
    int Bits = 8;                      // a sample: 1, 2, 4, 8 or 16 as the kind allows
    TTiffCompression Compression = TTiffCompression::None;
    bool Predictor = false; // horizontal differencing, with LZW or Deflate
    bool Tiled = false;     // 16 x 16 tiles, else strips of RowsPerStrip rows
    int RowsPerStrip = 3;
    bool Planes = false;      // each sample in a plane of its own
    bool WhiteIsZero = false; // grey stored inverted
    bool BigEndian = false;
};
bool WriteTiff(const QString &path, const QImage &image, const TTiffOptions &options = {});

struct TWebpOptions {
    bool Lossless = true;
    bool Alpha = false; // an alpha channel of changing values
    int Quality = 90;
};
bool WriteWebp(const QString &path, const QImage &image, const TWebpOptions &options = {});

// PBM (P1, P4), PGM (P2, P5) or PPM (P3, P6) of the given maximum (PBM: red below 128 is black),
// with a comment in the header.
QByteArray PnmBytes(const QImage &image, char magic, int max = 255);
bool WriteBytes(const QString &path, const QByteArray &bytes);

} // namespace dizerivuz
