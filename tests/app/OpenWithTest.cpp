/*
 * Checks how the viewer takes a picture from its command line and from a drag and drop.
 * ParseStartArguments and DroppedPicture are first tried on their own, against tables of cases;
 * then the whole window is driven through a fixture that writes pictures into a temporary
 * directory and plays a drag as enter, move and drop events. The window tests judge the outcome by
 * the size of the loaded field, by the boxes collected in Messages, and by Opener, where chosen
 * paths (Chosen) and requests for a dialog (Owners) are told apart.
 */
#include "OpenWith.h"
#include "BmpFixtures.h"
#include "FileNames.h"
#include "Loader.h"
#include "PictureWriters.h"
#include "Records.h"
#include "TemporaryDir.h"
#include "TestPictures.h"
#include "Texts.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace dizerivuz {
namespace {

// Three outcomes are told apart: a picture to load, a usage error, and neither, which is what an
// empty command line gives. A "--" ends the options, so "-dash.bmp" after it is a picture while
// "--bogus" alone is an error; a lone "-" counts as a file name. Two names are an error with or
// without the "--".
TEST(StartArgumentsTest, OnePictureLoadsAnythingElseIsAUsageError) {
    struct TCase {
        QStringList Arguments; // after the program's name
        std::optional<QString> Picture;
        bool Usage;
    };
    const TCase cases[] = {
        {{}, std::nullopt, false},
        {{"/tmp/a.bmp"}, QStringLiteral("/tmp/a.bmp"), false},
        {{"relative name.bmp"}, QStringLiteral("relative name.bmp"), false},
        {{"a.bmp", "b.bmp"}, std::nullopt, true},
        {{"--bogus"}, std::nullopt, true},
        {{"-x", "a.bmp"}, std::nullopt, true},
        {{"--", "-dash.bmp"}, QStringLiteral("-dash.bmp"), false},
        {{"--", "a.bmp", "b.bmp"}, std::nullopt, true},
        {{"-"}, QStringLiteral("-"), false},
    };
    for (const TCase &c : cases) {
        // The parser expects the full list with the program's name first, so the name is put back
        // in front of each case.
        const TStartArguments start =
            ParseStartArguments(QStringList{QStringLiteral("dizerivuz")} + c.Arguments);
        EXPECT_EQ(start.Picture, c.Picture) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(start.Usage, c.Usage) << c.Arguments.join(' ').toStdString();
    }
}

// What the command line loads, a drop takes: a picture by its content, whatever its name.
TEST(DroppedPictureTest, TakesOneLocalPictureByContentOnly) {
    TTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTestPicture picture = Solid({8, 6}, QColor(Qt::darkGreen).rgb());
    const QImage image = TestImage(picture);
    // All bitmaps made here hold the same pixels, so the cases differ in name alone. The check is
    // an EXPECT because a fatal ASSERT returns without a value, which a lambda returning QString
    // does not allow.
    auto bitmap = [&](const QString &name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteTestPicture(path, picture));
        return path;
    };
    const QString hills = bitmap(QStringLiteral("hills.bmp"));
    const QString upper = bitmap(QStringLiteral("HILLS.BMP"));
    const QString spaced = bitmap(QStringLiteral("a b.bmp"));
    const QString bare = bitmap(QStringLiteral("picture"));
    const QString misnamed = bitmap(QStringLiteral("scan.png"));
    const QString png = dir.filePath(QStringLiteral("photo.bmp"));
    // The format is given explicitly: without it QImage::save would pick one from the suffix and
    // write a real BMP under this name.
    EXPECT_TRUE(image.save(png, "PNG"));
    const QString gif = dir.filePath(QStringLiteral("anim.bmp"));
    {
        // The inner scope matters: the QFile destructor flushes and closes the file, so its bytes
        // are on disk before DroppedPicture looks at them.
        QFile file(gif);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GIF89a, which the load does not read");
    }
    const QString text = dir.filePath(QStringLiteral("notes.bmp"));
    {
        QFile file(text);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The text starts with the two signature bytes of a bitmap, so a check that stopped at
        // "BM" would wrongly take it.
        file.write("BM but nothing that follows makes a bitmap");
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does here, so a check that simply opened the file would hang the test. Creation is asserted
    // because a missing pipe would also be refused, and the case would pass for the wrong reason.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct TCase {
        QList<QUrl> Urls;
        std::optional<QString> Picture;
    };
    // The accepted rows show that case, spaces, a missing suffix and a wrong suffix do not matter.
    // The refused ones cover unreadable content, a pipe, a missing file, a directory, remote URLs
    // and an empty list. The pair of URLs is refused for its count, since each of the two files is
    // taken when it comes alone.
    const TCase cases[] = {
        {{QUrl::fromLocalFile(hills)}, hills},
        {{QUrl::fromLocalFile(upper)}, upper},
        {{QUrl::fromLocalFile(spaced)}, spaced},
        {{QUrl::fromLocalFile(bare)}, bare},
        {{QUrl::fromLocalFile(misnamed)}, misnamed},
        {{QUrl::fromLocalFile(png)}, png},
        {{QUrl::fromLocalFile(gif)}, std::nullopt},
        {{QUrl::fromLocalFile(text)}, std::nullopt},
        {{QUrl::fromLocalFile(fifo)}, std::nullopt},
        {{QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.bmp")))}, std::nullopt},
        {{QUrl::fromLocalFile(dir.path() + QLatin1Char('/'))}, std::nullopt},
        {{QUrl::fromLocalFile(hills), QUrl::fromLocalFile(upper)}, std::nullopt},
        {{QUrl(QStringLiteral("https://example.org/a.bmp"))}, std::nullopt},
        {{QUrl(QStringLiteral("sftp://host/a.bmp"))}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const TCase &c : cases) {
        QMimeData data;
        data.setUrls(c.Urls);
        // The message has to guard the last case: first() must not be called on an empty list.
        EXPECT_EQ(DroppedPicture(&data), c.Picture)
            << (c.Urls.isEmpty() ? std::string("no urls")
                                 : c.Urls.first().toString().toStdString());
    }
    // Plain text that happens to be the path of a good picture is no list of URLs, so it is not
    // taken.
    QMimeData plain;
    plain.setText(hills);
    EXPECT_EQ(DroppedPicture(&plain), std::nullopt);
    EXPECT_EQ(DroppedPicture(nullptr), std::nullopt);
}

// A dropped file whose name is not UTF-8 is taken by its own bytes (the URI gives them
// percent-encoded), not by a name with U+FFFD in it that no file has.
TEST(DroppedPictureTest, KeepsTheBytesOfANameThatIsNotUtf8) {
    TTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath(QStringLiteral("hills.bmp"));
    // The picture is written under an ordinary name first and renamed afterwards with the C call,
    // which takes raw bytes and so needs no QString for the odd name.
    ASSERT_TRUE(WriteTestPicture(written, Solid({8, 6}, qRgb(10, 200, 30))));
    // A lone byte FC is not valid UTF-8. The hex escape ends before the "g", which is no
    // hexadecimal digit, so the name reads as h, FC, g, e, l.
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/h\xFCgel.bmp";
    ASSERT_EQ(rename(QFile::encodeName(written).constData(), bytes.constData()), 0);
    QMimeData data;
    // The slash is excluded from the encoding to keep the path's separators, while the byte FC
    // becomes %FC, giving a URL that ends in /h%FCgel.bmp.
    data.setUrls({QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"))});
    const std::optional<QString> dropped = DroppedPicture(&data);
    ASSERT_TRUE(dropped.has_value());
    // Comparing the encoded bytes proves the round trip: a replacement character in the QString
    // would come back as other bytes than the single FC.
    EXPECT_EQ(EncodeFileName(*dropped), bytes);
}

class OpenWithWindowTest : public WindowTest {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // usable directory.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
    }

    // Callers pick the width and height as a mark: the grid takes the picture's size, which tells
    // which file was loaded last.
    QString WritePicture(const QString &name, int width, int height) {
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(WriteTestPicture(path, Ramp({width, height}, 90)));
        return path;
    }

    // Refused by a drop already while it is being dragged, but handed to the load when named on
    // the command line. For a file that passes the drop and fails in the load, use WriteCutShort.
    QString WriteBroken(const QString &name) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BM but nothing that follows makes a bitmap");
        return path;
    }

    // The headers of a run-length bitmap whose stream stops after one run: taken by a drop (its
    // headers are sound), refused by the load.
    QString WriteCutShort(const QString &name) {
        fixtures::TBmp rle;
        rle.Width = rle.Height = 16;
        rle.Bits = 8;
        rle.Compression = 1; // run-length, 8 bits
        // A full palette for 8 bits: 256 entries of 4 bytes each, 1024 in all.
        rle.Palette = fixtures::TBytes(1024, 0);
        // One run: two pixels of palette index 5. The headers promise 16 x 16 = 256 pixels, and no
        // end marker follows.
        rle.Pixels = {2, 5};
        const fixtures::TBytes bytes = rle.Bytes();
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Drags `urls` over `target` and drops them there, as a file manager's drag offering
    // `actions` and proposing `proposed` does: it enters, moves across the target and drops;
    // the action the drop was taken with, or nothing if refused. Every step answers alike.
    std::optional<Qt::DropAction> Drop(QObject *target, const QList<QUrl> &urls,
                                       Qt::DropActions actions = Qt::CopyAction,
                                       Qt::DropAction proposed = Qt::CopyAction) {
        // The events keep a pointer to this object rather than a copy, so it has to outlive all of
        // them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(40, 40), actions, &data, Qt::LeftButton, Qt::NoModifier);
        // The constructor chooses an action by itself from the offer and the modifiers; this
        // replaces it with the one the case proposes.
        enter.setDropAction(proposed);
        QApplication::sendEvent(target, &enter);
        const QPoint path[] = {{44, 41}, {52, 47}, {60, 55}};
        for (const QPoint &at : path) {
            QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            move.setDropAction(proposed);
            QApplication::sendEvent(target, &move);
            // The answer to the enter event is the reference for each later step: a target that
            // took the enter but refused a move, or the reverse, fails here.
            EXPECT_EQ(enter.isAccepted(), move.isAccepted()) << at.x() << "," << at.y();
            // The action is compared just for an accepted event; after a refusal it carries no
            // answer.
            if (enter.isAccepted()) {
                EXPECT_EQ(enter.dropAction(), move.dropAction());
            }
        }
        QDropEvent drop(path[std::size(path) - 1], actions, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(proposed);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
        if (enter.isAccepted()) {
            EXPECT_EQ(enter.dropAction(), drop.dropAction());
        }
        // The load itself runs once the drop has been answered.
        QCoreApplication::processEvents();
        // Read after the events have been processed, so a caller that gets an action back can
        // check the loaded field or the error box at once.
        if (!drop.isAccepted())
            return std::nullopt;
        return drop.dropAction();
    }

    // Each test gets its own fixture object and with it a fresh directory, so equal names such as
    // a.bmp in two tests do not meet.
    TTemporaryDir Dir;
};

// The path must turn up in Chosen as it would after a dialog, while Owners stays empty because no
// dialog was opened.
TEST_F(OpenWithWindowTest, PictureArgumentRunsTheLoadCommand) {
    const QString path = WritePicture(QStringLiteral("hills.bmp"), 9, 7);
    Form->OpenStartArguments({QStringLiteral("dizerivuz"), path});
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 9);
    EXPECT_EQ(Form->Field().GridHeight, 7);
    EXPECT_EQ(Opener->Chosen, std::vector<QString>{path});
    // No dialog was asked.
    EXPECT_TRUE(Opener->Owners.empty());
    LetTicksRun();
}

TEST_F(OpenWithWindowTest, MissingOrBrokenArgumentGivesItsBoxOverEmptyPanes) {
    struct TCase {
        QString Argument;
        QString Text;
    };
    const QString missing = Dir.filePath(QStringLiteral("nowhere.bmp"));
    const QString broken = WriteBroken(QStringLiteral("broken.bmp"));
    const TCase cases[] = {
        {missing, QStringLiteral("Файл ") + missing + QStringLiteral(" не найден")},
        {broken, QStringLiteral("Ошибка во время загрузки файла ") + broken},
    };
    for (const TCase &c : cases) {
        // Cleared in each pass so that the size check below counts the boxes of this case alone.
        Messages->Shown.clear();
        // The start value -1 cannot be a grid width, so it shows up if the hook never ran; 0 means
        // the box appeared while the field was empty.
        int widthAtShow = -1;
        Messages->OnShow = [&] { widthAtShow = Form->Field().GridWidth; };
        Form->OpenStartArguments({QStringLiteral("dizerivuz"), c.Argument});
        ASSERT_EQ(Messages->Shown.size(), 1u) << c.Argument.toStdString();
        EXPECT_EQ(Messages->Shown[0].Text, c.Text);
        EXPECT_EQ(Messages->Shown[0].Caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(Messages->Shown[0].Kind, TMessageKind::Error);
        EXPECT_EQ(Messages->Shown[0].Owner, Form.get());
        EXPECT_EQ(widthAtShow, 0);
        EXPECT_EQ(Form->Field().GridWidth, 0);
        EXPECT_EQ(Form->Field().GridHeight, 0);
    }
}

// The usage error itself is the terminal's (the viewer ends before its window): no box here.
TEST_F(OpenWithWindowTest, UsageErrorLoadsNothing) {
    // Both files are good pictures, so nothing but their number can be the cause of the refusal.
    const QString a = WritePicture(QStringLiteral("a.bmp"), 8, 8);
    const QString b = WritePicture(QStringLiteral("b.bmp"), 8, 8);
    Form->OpenStartArguments({QStringLiteral("dizerivuz"), a, b});
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 0);
    EXPECT_TRUE(Opener->Chosen.empty());
}

TEST_F(OpenWithWindowTest, NoArgumentDoesNothing) {
    Form->OpenStartArguments({QStringLiteral("dizerivuz")});
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_TRUE(Opener->Owners.empty());
    EXPECT_EQ(Form->Field().GridWidth, 0);
}

// The two pictures differ in both dimensions, 10 x 6 and 12 x 11, so the second check cannot pass
// on what the first drop left behind. Chosen must list both paths in the order of the drops.
TEST_F(OpenWithWindowTest, DroppedBitmapLoadsOnTheWindowAndOnAPane) {
    const QString first = WritePicture(QStringLiteral("first.bmp"), 10, 6);
    ASSERT_TRUE(Drop(Form.get(), {QUrl::fromLocalFile(first)}));
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 10);
    EXPECT_EQ(Form->Field().GridHeight, 6);

    // A pane's native surface gets the drop itself under some window systems.
    const QString second = WritePicture(QStringLiteral("second.bmp"), 12, 11);
    ASSERT_TRUE(Drop(Form->Pane(3).DC, {QUrl::fromLocalFile(second)}));
    EXPECT_EQ(Form->Field().GridWidth, 12);
    EXPECT_EQ(Form->Field().GridHeight, 11);
    EXPECT_EQ(Opener->Chosen, (std::vector<QString>{first, second}));
    EXPECT_TRUE(Opener->Owners.empty());
}

// Every kind the load reads comes in through each of the window's doors (the command line, a
// drop on the window and the load command's dialog) and gives the record the load gives it, and
// a lossless kind the record of its bitmap.
TEST_F(OpenWithWindowTest, EveryKindOfPictureLoadsThroughEveryDoor) {
    // The formulas stay within a byte: red reaches 10 * 23 = 230, green falls to 250 - 6 * 30 =
    // 70, and blue is reduced modulo 256.
    QImage pixels(11, 7, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb(x * 23, 250 - y * 30, (x * y * 7) % 256));
    // Widening turns a byte v into v * 257. The red value 40000 set below lies between 155 * 257
    // and 156 * 257, so the pixel in column 3, row 2 has no exact 8-bit form. Its last component
    // stays 0xFFFF because this format requires an opaque fourth channel.
    QImage wide = pixels.convertToFormat(QImage::Format_RGBX64);
    // One pixel that bytes cannot hold.
    reinterpret_cast<QRgba64 *>(wide.scanLine(2))[3] = QRgba64::fromRgba64(40000, 1234, 7, 0xFFFF);
    const QString bitmap = Dir.filePath(QStringLiteral("pixels.bmp"));
    ASSERT_TRUE(WriteBitmap(bitmap, pixels));
    TBitmap reader;
    THeightField bitmapRecord;
    // A result that tests false means success here. The bitmap's record becomes the reference for
    // the lossless kinds.
    ASSERT_FALSE(LoadPictureFile(bitmap, reader, bitmapRecord));
    TTiffOptions tiff;
    tiff.Compression = TTiffCompression::Lzw;
    // The kinds marked as not lossless are compared with their own direct load alone: JPEG changes
    // pixels, the 16-bit PNG holds the value that bytes cannot, and the PGM (P5) keeps grey
    // instead of colour. The writers capture the images by reference, so those must live as long
    // as the table.
    const struct {
        const char *Name;
        std::function<bool(const QString &)> Write;
        bool Lossless; // of the bitmap's pixels
    } kinds[] = {
        {"picture.png", [&](const QString &p) { return WritePng(p, pixels); }, true},
        {"picture 16.png",
         [&](const QString &p) {
             return WritePng(p, wide, {TColorKind::Rgb, 16, false});
         },
         false},
        {"picture.jpg", [&](const QString &p) { return WriteJpeg(p, pixels); }, false},
        {"picture.tif", [&](const QString &p) { return WriteTiff(p, pixels, tiff); }, true},
        {"picture.webp", [&](const QString &p) { return WriteWebp(p, pixels); }, true},
        {"picture.ppm", [&](const QString &p) { return WriteBytes(p, PnmBytes(pixels, '6')); },
         true},
        {"picture 16.pgm",
         [&](const QString &p) { return WriteBytes(p, PnmBytes(wide, '5', 65535)); }, false},
    };
    const QString other = WritePicture(QStringLiteral("other.bmp"), 5, 4);
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const QString path = Dir.filePath(QString::fromUtf8(kind.Name));
        ASSERT_TRUE(kind.Write(path));
        THeightField want;
        // Loaded directly, without the window, to get the record that each door must reproduce.
        ASSERT_FALSE(LoadPictureFile(path, reader, want));
        if (kind.Lossless) {
            EXPECT_EQ(RecordDifference(want, bitmapRecord), std::nullopt);
        }
        // An ASSERT inside a door leaves that lambda and not the test, so the checks after door()
        // still run and report the state.
        const std::function<void()> doors[] = {
            [&] {
                Form->OpenStartArguments({QStringLiteral("dizerivuz"), path});
            },
            [&] { ASSERT_EQ(Drop(Form.get(), {QUrl::fromLocalFile(path)}), Qt::CopyAction); },
            [&] {
                Opener->Answers = {path};
                Child<QAction>("bmp1")->trigger();
            },
        };
        for (const auto &door : doors) {
            // Puts the 5 x 4 picture back before each door. Otherwise a door that did nothing
            // would pass on the record left by the one before it.
            Form->OpenStartArguments({QStringLiteral("dizerivuz"), other});
            ASSERT_EQ(Form->Field().GridWidth, 5);
            door();
            EXPECT_TRUE(Messages->Shown.empty());
            EXPECT_EQ(RecordDifference(Form->Field(), want), std::nullopt);
            // Keeps a box raised by one door from failing the check of the next as well.
            Messages->Shown.clear();
        }
    }
    LetTicksRun();
}

TEST_F(OpenWithWindowTest, DroppedBitmapWithoutItsExtensionLoadsAsOnTheCommandLine) {
    const QString path = WritePicture(QStringLiteral("exported picture"), 9, 8);
    ASSERT_TRUE(Drop(Form.get(), {QUrl::fromLocalFile(path)}));
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_EQ(Form->Field().GridWidth, 9);
    EXPECT_EQ(Form->Field().GridHeight, 8);
}

TEST_F(OpenWithWindowTest, DropIsNeverTakenAsAMove) {
    // A move would let the file manager delete the picture the viewer has only read.
    struct TCase {
        Qt::DropActions Offered;
        Qt::DropAction Proposed;
        std::optional<Qt::DropAction> Taken;
    };
    // Copy wins whenever it is offered, whatever was proposed; without it a link is taken; an
    // offer of a move alone is refused. For example, Move and Link offered with Move proposed
    // gives Link.
    const TCase cases[] = {
        {Qt::CopyAction | Qt::MoveAction, Qt::MoveAction, Qt::CopyAction},
        {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LinkAction, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::MoveAction, Qt::LinkAction},
        {Qt::MoveAction, Qt::MoveAction, std::nullopt},
    };
    const QString path = WritePicture(QStringLiteral("kept.bmp"), 8, 8);
    for (const TCase &c : cases) {
        EXPECT_EQ(Drop(Form.get(), {QUrl::fromLocalFile(path)}, c.Offered, c.Proposed), c.Taken)
            << int(c.Offered);
        // A pane answers drops on its own surface, so it must follow the same table as the window.
        EXPECT_EQ(Drop(Form->Pane(2).DC, {QUrl::fromLocalFile(path)}, c.Offered, c.Proposed),
                  c.Taken)
            << int(c.Offered);
    }
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(OpenWithWindowTest, DropOfABrokenBitmapReportsItAndKeepsTheRelief) {
    ASSERT_TRUE(Drop(Form.get(), {QUrl::fromLocalFile(WritePicture("good.bmp", 10, 6))}));
    // The cut-short file is needed here: text behind a "BM" would be refused during the drag and
    // never reach the load.
    const QString broken = WriteCutShort(QStringLiteral("broken.bmp"));
    ASSERT_TRUE(Drop(Form.get(), {QUrl::fromLocalFile(broken)}));
    ASSERT_EQ(Messages->Shown.size(), 1u);
    EXPECT_EQ(Messages->Shown[0].Text, QStringLiteral("Ошибка во время загрузки файла ") + broken);
    // Still the size of good.bmp: a failed load leaves the earlier relief in place.
    EXPECT_EQ(Form->Field().GridWidth, 10);
    EXPECT_EQ(Form->Field().GridHeight, 6);
}

TEST_F(OpenWithWindowTest, RefusesDropsItCannotLoad) {
    const QString a = WritePicture(QStringLiteral("a.bmp"), 8, 8);
    const QString b = WritePicture(QStringLiteral("b.bmp"), 8, 8);
    // The text file is never created, so it stands for a path with nothing behind it; the suffix
    // alone would not be a reason to refuse.
    const QList<QUrl> refused[] = {
        {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)},
        {QUrl(QStringLiteral("https://example.org/a.bmp"))},
        {QUrl::fromLocalFile(Dir.filePath(QStringLiteral("notes.txt")))},
        {QUrl::fromLocalFile(WriteBroken(QStringLiteral("not really.bmp")))},
    };
    for (const QList<QUrl> &urls : refused) {
        EXPECT_FALSE(Drop(Form.get(), urls)) << urls.first().toString().toStdString();
        EXPECT_FALSE(Drop(Form->Pane(1).DC, urls)) << urls.first().toString().toStdString();
    }
    // A refusal is silent: no box, no path handed to the load, and a field as empty as at the
    // start.
    EXPECT_TRUE(Messages->Shown.empty());
    EXPECT_TRUE(Opener->Chosen.empty());
    EXPECT_EQ(Form->Field().GridWidth, 0);
}

} // namespace
} // namespace dizerivuz
