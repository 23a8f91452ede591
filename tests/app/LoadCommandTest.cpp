#include "PictureWriters.h"
#include "Records.h"
#include "TestPictures.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace dizerivuz {
namespace {

// The load command through one of its two entries: the menu item or the speed button.
class LoadCommandTest : public WindowTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }

    void RunCommand() {
        const QString entry = QString::fromLatin1(GetParam());
        if (entry == QStringLiteral("bmp1"))
            Child<QAction>("bmp1")->trigger();
        else
            QTest::mouseClick(Child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    }

    // A picture with a bright top-left corner over a colour ramp.
    QString WritePicture(const QString &name, int width, int height) {
        TTestPicture picture = Ramp({width, height}, 90);
        picture.Pattern = [ramp = picture.Pattern](int x, int y) {
            return x == 0 && y == 0 ? qRgb(255, 255, 255) : ramp(x, y);
        };
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(WriteTestPicture(path, picture));
        return path;
    }

    QString WriteBytes(const QString &name, const QByteArray &bytes) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir Dir;
};

TEST_P(LoadCommandTest, LoadsAPictureAndKeepsItWhenTheNextLoadDoesNot) {
    Opener->Answers = {WritePicture(QStringLiteral("first.bmp"), 7, 5)};
    RunCommand();
    ASSERT_EQ(Opener->Owners.size(), 1u);
    EXPECT_EQ(Opener->Owners[0], Form.get());
    EXPECT_TRUE(Messages->Shown.empty());
    ASSERT_EQ(Form->Field().GridWidth, 7);
    ASSERT_EQ(Form->Field().GridHeight, 5);
    EXPECT_EQ(Form->Field().Heights[0][0], 25.5L);
    // Busy until the new picture's first frame is on screen.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    LetTicksRun(1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const THeightField loaded = Form->Field();

    struct TCase {
        const char *What;
        std::optional<QString> Answer;
        std::optional<QString> Message;
        QString Details; // under the message, in Russian
    };
    const QString missing = Dir.filePath(QStringLiteral("нет такого.bmp"));
    const QString broken = WriteBytes(QStringLiteral("broken.bmp"), "BM this is not a bitmap");
    const QString empty = WriteBytes(QStringLiteral("empty.bmp"), QByteArray());
    const QString text = WriteBytes(QStringLiteral("notes.txt"), "plain text\n");
    const QString cut = Dir.filePath(QStringLiteral("cut.png"));
    ASSERT_TRUE(WritePng(cut, TestImage(Ramp({30, 20}, 40))));
    ASSERT_TRUE(QFile::resize(cut, 100));
    const QString failed = QStringLiteral("Ошибка во время загрузки файла ");
    const TCase cases[] = {
        {"cancel", std::nullopt, std::nullopt, {}},
        {"missing", missing, QStringLiteral("Файл ") + missing + QStringLiteral(" не найден"), {}},
        {"broken", broken, failed + broken,
         QStringLiteral("Файл BMP записан в варианте формата, который программа не читает.")},
        {"empty", empty, failed + empty, QStringLiteral("Файл пуст.")},
        {"not a picture", text, failed + text,
         QStringLiteral("Это не изображение или изображение в формате, который программа не "
                        "читает. Читаются BMP, PNG, JPEG, TIFF, WebP, PBM, PGM и PPM.")},
        {"a folder", Dir.path(), failed + Dir.path(), QStringLiteral("Это папка, а не файл.")},
        {"a PNG cut short", cut, failed + cut,
         QStringLiteral("Файл PNG обрезан: в нём нет части данных изображения.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Messages->Shown.clear();
        Opener->Answers = {c.Answer};
        RunCommand();
        if (c.Message) {
            ASSERT_EQ(Messages->Shown.size(), 1u);
            EXPECT_EQ(Messages->Shown[0].Text, *c.Message);
            EXPECT_EQ(Messages->Shown[0].Details, c.Details);
            EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Error);
            EXPECT_EQ(Messages->Shown[0].Owner, Form.get());
        } else {
            EXPECT_TRUE(Messages->Shown.empty());
        }
        EXPECT_EQ(RecordDifference(Form->Field(), loaded), std::nullopt);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // A later good picture of another shape replaces the record.
    Messages->Shown.clear();
    Opener->Answers = {WritePicture(QStringLiteral("second.bmp"), 3, 9)};
    RunCommand();
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 3);
    EXPECT_EQ(Form->Field().GridHeight, 9);
    EXPECT_EQ(Form->Field().Heights.size(), 3u);
    EXPECT_EQ(Opener->Owners.size(), 9u);
}

TEST_P(LoadCommandTest, FramesRunWhileTheDialogIsOpenButNotDuringTheLoad) {
    Child<QSlider>("TrackBar1")->setValue(40);
    const QString picture = WritePicture(QStringLiteral("large.bmp"), 700, 600);
    int ticks = 0;
    QObject::connect(Form.get(), &TfrmQuorlex::FrameDrawn, [&] { ++ticks; });
    int ticksAtClose = -1;
    Opener->CloseWhen = [&] { return ticks >= 3; };
    Opener->OnClose = [&] { ticksAtClose = ticks; };
    Opener->Answers = {picture};
    RunCommand();
    EXPECT_GT(ticksAtClose, 0);
    EXPECT_EQ(ticks, ticksAtClose);
    EXPECT_EQ(Form->Field().GridWidth, 700);
    EXPECT_TRUE(Messages->Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, LoadCommandTest, ::testing::Values("bmp1", "SpeedButton1"));

} // namespace
} // namespace dizerivuz
