// Any bytes, written to a file and loaded as the viewer loads a picture: the load either reports
// its message or leaves a record whose grids match its dimensions exactly.

#include "Loader.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace dizerivuz;

namespace {

// Enough for every picture the inputs can describe, far from what the fuzzer may use.
constexpr std::uint64_t Room = std::uint64_t{32} << 20;

// The file each input is written to, removed when the fuzzer ends (libFuzzer ends it through
// exit()).
struct TInputFile {
    const QString Name =
        QDir::temp().filePath(QStringLiteral("dizerivuz-fuzz-%1.bmp").arg(getpid()));
    ~TInputFile() { QFile::remove(Name); }
};

const QString &InputFile() {
    static const TInputFile file;
    return file.Name;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        QFile file(InputFile());
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
              static_cast<qint64>(size));
    }
    // A record from an earlier picture, which a failed load must leave as it was.
    static TBitmap bitmap;
    static THeightField field;
    const THeightField before = field;
    const auto message = LoadPictureFile(InputFile(), bitmap, field, [] { return Room; });
    if (message) {
        Check(field.GridWidth == before.GridWidth && field.GridHeight == before.GridHeight);
        Check(field.Heights == before.Heights);
        Check(field.Normals.size() == before.Normals.size());
        Check(field.Colors.size() == before.Colors.size());
        Check(!message->Reason.isEmpty());
        Check(bitmap.Width() == 0);
        return 0;
    }
    Check(field.GridWidth == bitmap.Width() && field.GridHeight == bitmap.Height());
    Check(field.Heights.size() == static_cast<std::size_t>(field.GridWidth));
    for (int x = 0; x < field.GridWidth; ++x) {
        Check(field.Heights[x].size() == static_cast<std::size_t>(field.GridHeight));
        Check(field.Normals[x].size() == static_cast<std::size_t>(field.GridHeight));
        Check(field.Colors[x].size() == static_cast<std::size_t>(field.GridHeight));
        for (int y = 0; y < field.GridHeight; ++y) {
            const Extended h = field.Heights[x][y];
            Check(h >= 0 && h <= LargestHeight);
            const TVertexColor &c = field.Colors[x][y];
            Check(c.R >= 0 && c.R <= 1 && c.G >= 0 && c.G <= 1 && c.B >= 0 && c.B <= 1);
            const TNormal &n = field.Normals[x][y];
            const bool edge = x == field.GridWidth - 1 || y == field.GridHeight - 1;
            Check(edge ? n[1] == 1 && n[2] == 1 && n[3] == 1 : n[2] > 0);
        }
    }
    return 0;
}
