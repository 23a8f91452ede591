// Loads each file named on the command line as the viewer's load command does, one bitmap and
// one record for all of them, and prints a line for each: "refused" where the viewer would show
// its message, else "loaded", the size and a digest of every significant byte of the record;
// then a tab and the file's name, last, so that no name can be taken for a result. Two runs agree
// byte for byte exactly when the records do; run under Memcheck, the digest makes any byte that
// came from memory the file did not define an error.

#include "Loader.h"
#include "Records.h"

#include <QString>

#include <cstdio>

using namespace dizerivuz;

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
                    RecordDigest(field).constData(), argv[i]);
    }
    std::fprintf(stderr, "%d of %d files loaded\n", loaded, argc - 1);
    return 0;
}
