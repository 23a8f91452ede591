// Loads each file named on the command line as the viewer's load command does, one bitmap and
// one record for all of them, and prints a line for each: "refused" where the viewer would show
// its message, else "loaded", the size and a digest of every significant byte of the record;
// then a tab and the file's name, last, so that no name can be taken for a result. Two runs agree
// byte for byte exactly when the records do; run under Memcheck, the digest makes any byte that
// came from memory the file did not define an error.

#include "Loader.h"

#include <QCryptographicHash>
#include <QString>

#include <cstdio>

using namespace dizerivuz;

namespace {

// Ten bytes: the rest of a long double is padding that no load writes.
constexpr int ExtendedBytes = 10;

QByteArray Digest(const THeightField &field) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&](const void *p, int n) {
        hash.addData(QByteArrayView(static_cast<const char *>(p), n));
    };
    for (int x = 0; x < field.GridWidth; ++x)
        for (int y = 0; y < field.GridHeight; ++y) {
            add(&field.Heights[x][y], ExtendedBytes);
            for (int i = 1; i <= 3; ++i)
                add(&field.Normals[x][y][i], ExtendedBytes);
            const TVertexColor &c = field.Colors[x][y];
            add(&c.R, sizeof c.R);
            add(&c.G, sizeof c.G);
            add(&c.B, sizeof c.B);
        }
    return hash.result().toHex();
}

} // namespace

int main(int argc, char **argv) {
    TBitmap bitmap;
    THeightField field;
    int loaded = 0;
    for (int i = 1; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const auto message = LoadPictureFile(name, bitmap, field);
        if (message) {
            std::printf("refused\t%s\n", argv[i]);
            continue;
        }
        ++loaded;
        std::printf("loaded %dx%d %s\t%s\n", field.GridWidth, field.GridHeight,
                    Digest(field).constData(), argv[i]);
    }
    std::fprintf(stderr, "%d of %d files loaded\n", loaded, argc - 1);
    return 0;
}
