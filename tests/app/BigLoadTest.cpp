// A picture too big for the address space left, loaded in the real window after a small one:
// the box comes up, the small relief is still drawn, and the memory is where it was.
#include "AddressSpaceLimit.h"
#include "Process.h"
#include "Records.h"
#include "TestPictures.h"
#include "WindowFixture.h"

#include <QTemporaryDir>

#include <array>
#include <string>
#include <sys/resource.h>

namespace dizerivuz {
namespace {

QString WritePicture(const QTemporaryDir &dir, const char *name, int width, int height) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(WriteTestPicture(path, {{width, height}, [](int x, int y) {
                                            return qRgb((x * 9) % 256, 255 - (y * 5) % 256,
                                                        (x + y) % 256);
                                        }}));
    return path;
}

// Holds the address space to a little more than is in use, for as long as it lives.
class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(std::uint64_t headroom) {
        getrlimit(RLIMIT_AS, &Saved);
        const rlimit tight{ProcessStatusBytes("VmSize:") + headroom, Saved.rlim_max};
        setrlimit(RLIMIT_AS, &tight);
    }
    ~TAddressSpaceLimit() { setrlimit(RLIMIT_AS, &Saved); }

private:
    rlimit Saved{};
};

TEST_F(WindowTest, PictureTooBigForTheAddressSpaceKeepsTheReliefAndTheMemory) {
    SKIP_WITHOUT_ADDRESS_SPACE_LIMITS();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = WritePicture(dir, "small.bmp", 48, 40);
    const QString big = WritePicture(dir, "big.bmp", 2000, 1500); // 230 MiB of grids
    Opener->Answers = {small, big};
    Child<QAction>("bmp1")->trigger();
    ASSERT_TRUE(Messages->Shown.empty());
    LetTicksRun();
    std::array<QImage, 4> before;
    for (int i = 1; i <= 4; ++i)
        before[i - 1] = GrabPane(i);
    const THeightField old = Form->Field();
    const std::uint64_t resident = ProcessStatusBytes("VmRSS:");

    {
        const TAddressSpaceLimit limit(64 << 20);
        Child<QAction>("bmp1")->trigger();
    }
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(Messages->Shown[0].Text, QStringLiteral("Ошибка во время загрузки файла ") + big);
    EXPECT_EQ(Form->Field().GridWidth, old.GridWidth);
    EXPECT_EQ(RecordDifference(Form->Field(), old), std::nullopt);
    EXPECT_EQ(Form->Bitmap()->Width(), 0);

    LetTicksRun();
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(GrabPane(i), before[i - 1]) << "pane " << i;
    EXPECT_LT(ProcessStatusBytes("VmRSS:"), resident + (32 << 20));
}

} // namespace
} // namespace dizerivuz
