#pragma once

// Small bitmaps written byte by byte, so each test shows exactly the file it reads.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

using TBytes = std::vector<std::uint8_t>;

inline void Put16(TBytes &b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

inline void Put32(TBytes &b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline void Append16(TBytes &b, std::uint32_t v) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

inline void Append32(TBytes &b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Rows as stored in the file, each padded to a multiple of four bytes.
inline TBytes Rows(std::initializer_list<TBytes> rows) {
    TBytes out;
    for (const TBytes &row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

struct TBmp {
    std::uint32_t InfoSize = 40; // 12 (OS/2 1.x), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
    std::int32_t Width = 1;
    std::int32_t Height = 1; // negative: top-down
    std::uint16_t Planes = 1;
    std::uint16_t Bits = 24;
    std::uint32_t Compression = 0;
    std::uint32_t ColorsUsed = 0;
    // Red, green, blue (and alpha) masks: inside a header of 52 bytes or more, else after it.
    std::vector<std::uint32_t> Masks;
    TBytes Palette; // raw entries: blue, green, red (and a reserved byte unless OS/2 1.x)
    TBytes Pixels;

    TBytes Bytes() const {
        TBytes b(14 + InfoSize, 0);
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 14, InfoSize);
        if (InfoSize == 12) {
            Put16(b, 18, static_cast<std::uint32_t>(Width));
            Put16(b, 20, static_cast<std::uint32_t>(Height));
            Put16(b, 22, Planes);
            Put16(b, 24, Bits);
        } else {
            Put32(b, 18, static_cast<std::uint32_t>(Width));
            Put32(b, 22, static_cast<std::uint32_t>(Height));
            Put16(b, 26, Planes);
            Put16(b, 28, Bits);
            if (InfoSize >= 20)
                Put32(b, 30, Compression);
            if (InfoSize >= 24)
                Put32(b, 34, static_cast<std::uint32_t>(Pixels.size()));
            if (InfoSize >= 36)
                Put32(b, 46, ColorsUsed);
            if (InfoSize >= 52)
                for (std::size_t i = 0; i < Masks.size() && 54 + 4 * i + 4 <= b.size(); ++i)
                    Put32(b, 54 + 4 * i, Masks[i]);
        }
        if (InfoSize == 40)
            for (std::uint32_t m : Masks)
                Append32(b, m);
        b.insert(b.end(), Palette.begin(), Palette.end());
        Put32(b, 10, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), Pixels.begin(), Pixels.end());
        Put32(b, 2, static_cast<std::uint32_t>(b.size()));
        return b;
    }
};

// A 24-bit picture from top-down rows of (R, G, B) triples, stored bottom-up as usual.
inline TBmp Rgb24(const std::vector<std::vector<std::uint32_t>> &topDownRgb) {
    TBmp bmp;
    bmp.Height = static_cast<std::int32_t>(topDownRgb.size());
    bmp.Width = static_cast<std::int32_t>(topDownRgb[0].size());
    for (auto row = topDownRgb.rbegin(); row != topDownRgb.rend(); ++row) {
        TBytes bytes;
        for (std::uint32_t rgb : *row) {
            bytes.push_back(rgb & 0xFF);
            bytes.push_back((rgb >> 8) & 0xFF);
            bytes.push_back((rgb >> 16) & 0xFF);
        }
        const TBytes padded = Rows({bytes});
        bmp.Pixels.insert(bmp.Pixels.end(), padded.begin(), padded.end());
    }
    return bmp;
}

// A temporary folder the fixtures are written into.
class TFolder {
public:
    QString Write(const QString &name, const TBytes &bytes) const {
        const QString path = Path(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    QString Path(const QString &name) const { return Dir.filePath(name); }

private:
    QTemporaryDir Dir;
};

} // namespace fixtures
