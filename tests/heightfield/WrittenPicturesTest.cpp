// Pictures as the tests write them, at every bit depth the writer offers, load back point for
// point: the writer stores what it was given, and the loader reads what another encoder wrote.
#include "Bitmap.h"
#include "TestPictures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dizerivuz {
namespace {

TEST(WrittenPictures, LoadBackPointForPointAtEveryBitDepth) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QRgb sixteen[] = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(200, 40, 40),
                            qRgb(40, 200, 40), qRgb(40, 40, 200),   qRgb(90, 160, 40)};
    const struct {
        int Bits;
        TPattern Pattern;
    } cases[] = {
        {24, [](int x, int y) { return qRgb(x * 9, y * 13, (x * y) % 256); }},
        {8, [](int x, int y) { return qRgb((x % 8) * 30, (y % 8) * 30, 77); }},
        {4, [&](int x, int y) { return sixteen[(x + 2 * y) % 6]; }},
        {1, [](int x, int y) { return (x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Bits);
        const TTestPicture picture{{23, 17}, c.Pattern, c.Bits};
        const QString path = dir.filePath(QStringLiteral("p%1.bmp").arg(c.Bits));
        ASSERT_TRUE(WriteTestPicture(path, picture));
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        ASSERT_EQ(bitmap.Width(), 23);
        ASSERT_EQ(bitmap.Height(), 17);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const TRgb p = bitmap.Pixel(x, y);
                ASSERT_EQ(qRgb(p.R, p.G, p.B), c.Pattern(x, y)) << x << "," << y;
            }
    }
    // A palette cannot hold more colours than its bits allow: nothing is written then.
    EXPECT_FALSE(WriteTestPicture(dir.filePath(QStringLiteral("lossy.bmp")),
                                  {{23, 17}, cases[0].Pattern, 4}));
}

} // namespace
} // namespace dizerivuz
