#pragma once

// Files a load must refuse, each with the reason both programs print for it on standard error.

#include "BmpFixtures.h"

#include <QDir>
#include <QImage>

#include <string>
#include <vector>

namespace fixtures {

struct TBrokenFile {
    const char *What;
    QString Path;
    std::string Reason; // what the printed reason begins with, after "name: "
};

// A picture of width x height that claims run-length compression with a stream of six bytes
// (one pixel, end of line, end of bitmap): 64 bytes in all.
inline TBytes TinyRunLengthClaim(std::int32_t width, std::int32_t height) {
    TBmp bmp;
    bmp.Width = width, bmp.Height = height, bmp.Bits = 8, bmp.Compression = 1;
    bmp.ColorsUsed = 1;
    bmp.Palette = {10, 20, 30, 0};
    bmp.Pixels = {1, 0, 0, 0, 0, 1};
    return bmp.Bytes();
}

// Written into folder: crafted files, and those of the shared suite's broken set (in suite)
// whose reason is known.
inline std::vector<TBrokenFile> BrokenFiles(const TFolder &folder, const QString &suite) {
    std::vector<TBrokenFile> files;
    TBytes cut = Rgb24({{0x102030, 0x405060}, {0x708090, 0xA0B0C0}}).Bytes();
    cut.resize(cut.size() - 5);
    files.push_back({"cut short", folder.Write("cut.bmp", cut),
                     "the pixel data is cut short: the file ends at byte 65 of the 68"});
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(0x336699);
    const QString renamed = folder.Path("renamed.bmp");
    png.save(renamed, "PNG");
    files.push_back({"a PNG renamed", renamed, "not a Windows bitmap: it is a PNG picture"});
    files.push_back({"empty", folder.Write("empty.bmp", {}), "the file is empty"});
    const QString folderName = folder.Path("folder.bmp");
    QDir().mkpath(folderName);
    files.push_back({"a folder", folderName, "it is a folder"});
    files.push_back({"6000 x 6000 in 64 bytes",
                     folder.Write("claim.bmp", TinyRunLengthClaim(6000, 6000)),
                     "the run-length picture claims 6000 x 6000 pixels, but its 6 bytes"});
    // The same method means a JPEG inside a Windows bitmap (which gives no bits of its own) and
    // run lengths of 24-bit pixels in an OS/2 one; OS/2's method 3 is Huffman 1D on one bit.
    const struct {
        const char *What;
        std::uint32_t InfoSize;
        std::uint16_t Bits;
        std::uint32_t Compression;
        const char *Reason;
    } compressions[] = {
        {"JPEG inside", 40, 0, 4, "unsupported bitmap compression (method 4: JPEG)"},
        {"PNG inside", 124, 0, 5, "unsupported bitmap compression (method 5: PNG)"},
        {"OS/2 run lengths of 24 bits", 64, 24, 4,
         "unsupported bitmap compression (method 4: OS/2 run-length 24-bit)"},
        {"OS/2 run lengths of 24 bits, 40-byte header", 40, 24, 4,
         "unsupported bitmap compression (method 4: OS/2 run-length 24-bit)"},
        {"OS/2 Huffman 1D", 64, 1, 3, "unsupported bitmap compression (method 3: OS/2 Huffman 1D)"},
        {"OS/2 Huffman 1D, 40-byte header", 40, 1, 3,
         "unsupported bitmap compression (method 3: OS/2 Huffman 1D)"},
    };
    for (const auto &c : compressions) {
        TBmp bmp = Rgb24({{0x102030}});
        bmp.InfoSize = c.InfoSize, bmp.Bits = c.Bits, bmp.Compression = c.Compression;
        const QString name = QStringLiteral("compression-%1.bmp").arg(files.size());
        files.push_back({c.What, folder.Write(name, bmp.Bytes()), c.Reason});
    }
    const struct {
        const char *Name, *Reason;
    } suiteFiles[] = {
        {"badbitcount.bmp", "unsupported number of bits per pixel"},
        {"badheadersize.bmp", "unknown bitmap header size (66 bytes)"},
        {"badplanes.bmp", "the bitmap has more than one colour plane"},
        {"shortfile.bmp", "the pixel data is cut short: the file ends at byte 273 of the 1086"},
        {"rletopdown.bmp", "a compressed bitmap cannot be stored top-down"},
    };
    for (const auto &file : suiteFiles)
        files.push_back({file.Name, suite + "/b/" + file.Name, file.Reason});
    return files;
}

} // namespace fixtures
