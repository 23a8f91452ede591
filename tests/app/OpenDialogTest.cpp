/*
 * Checks the picture-opening dialog: the size texts, the Russian file list with its column widths,
 * and the preview. The dialog tests share one pattern: WhenModalOpens is armed first, Execute then
 * blocks in the modal dialog, and the armed callback inspects it from inside that event loop and
 * rejects it so that Execute returns. The locale test runs the column test again in child
 * processes, since the locale is fixed at start-up. Files are made afresh in a temporary folder
 * for each test.
 */
#include "BmpFixtures.h"
#include "Dialogs.h"
#include "ModalWatch.h"
#include "PictureWriters.h"
#include "ProcessWindows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace dizerivuz {
namespace {

using namespace std::chrono_literals;

TEST(FileSizeTextTest, RussianBytesAndUnits) {
    // Taken from the default locale and not typed in, so the expected 1023 bytes are grouped by
    // whatever separator that locale has.
    const QString group = QLocale().groupSeparator();
    struct TCase {
        qint64 Bytes;
        QString Text;
    };
    // The word changes with the last digit: 2 to 4 take "байта", but 12 and 14 do not, and 1023
    // does by its 3. From 1024 on, units are powers of 1024 with two decimals: 49206 / 1024 =
    // 48.05, and 5000000 / 1048576 = 4.77.
    const TCase cases[] = {
        {0, "0 байт"},           {1, "1 байт"},       {2, "2 байта"},
        {4, "4 байта"},          {5, "5 байт"},       {11, "11 байт"},
        {12, "12 байт"},         {14, "14 байт"},     {21, "21 байт"},
        {22, "22 байта"},        {111, "111 байт"},   {1023, "1" + group + "023 байта"},
        {1024, "1,00 кБ"},       {49206, "48,05 кБ"}, {5000000, "4,77 МБ"},
        {3000000000, "2,79 ГБ"},
    };
    // Compared as UTF-8 strings, so that a failure prints readable text.
    for (const TCase &c : cases)
        EXPECT_EQ(FileSizeText(c.Bytes).toStdString(), c.Text.toStdString()) << c.Bytes;
}

// A failed ASSERT leaves this helper alone; the calling test goes on with the failure recorded.
void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray BitmapBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The BMP is encoded in memory so that callers can cut the bytes before they reach a file.
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return bytes;
}

// A folder as a user keeps pictures: a subfolder, an ordinary long name, a tiny file.
class OpenDialogColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Снимки с поездки")));
        Photo = Dir.filePath(QStringLiteral("Горы над озером, вид с перевала.bmp"));
        WriteFile(Photo, BitmapBytes(128, 96));
        // Three bytes that are no bitmap: the list must still show the file, with the size "3
        // байта".
        WriteFile(Dir.filePath(QStringLiteral("x.bmp")), "abc");
        // A fixed time, to compare the date with.
        QFile photo(Photo);
        // Setting the time needs an open file, and ReadWrite keeps the content where WriteOnly
        // would empty it.
        ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
        ASSERT_TRUE(photo.setFileTime(PhotoTime, QFileDevice::FileModificationTime));
    }

    QTemporaryDir Dir;
    QString Photo;
    // Local time, as the list shows it. The day, 24, cannot be taken for a month, so a swapped
    // date order shows up.
    const QDateTime PhotoTime{QDate(2023, 12, 24), QTime(10, 30)};
};

// Under the locale the test runs in (see below for the ones tried): every text of the file
// view in Russian, and each whole in its column at the dialog's opening size.
TEST_F(OpenDialogColumnsTest, RussianAndWholeAtTheOpeningSize) {
    // Set by the locale test for its child processes, to prove that the wanted locale took effect.
    // In a plain run it is unset and the check is skipped.
    if (const char *expected = std::getenv("DIZERIVUZ_TEST_SYSTEM_LOCALE")) {
        ASSERT_EQ(QLocale::system().name(), QString::fromLatin1(expected));
    }
    TQtOpenPictureDialog opener;
    // The only path the opener is given; the rows awaited below are those of the folder this
    // picture lies in.
    opener.PictureChosen(Photo);
    QWidget owner;
    bool seen = false;
    // Must come before Execute, which does not return until the dialog is closed.
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog *dialog) {
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            const QAbstractItemModel *model = view->model();
            // The folder is read in the background.
            // Sizes and dates come a little later still: every row's date, and each file's size.
            const auto rowsComplete = [&] {
                // The subfolder, the photo and the tiny file from SetUp; another entry there must
                // change this 3 and the loops over rows.
                if (model->rowCount(view->rootIndex()) != 3)
                    return false;
                for (int row = 0; row < 3; ++row) {
                    const auto text = [&](int column) {
                        return model->index(row, column, view->rootIndex()).data().toString();
                    };
                    // Columns are name, size, type and date. A folder has no size text, so waiting
                    // for one there would run into the timeout.
                    if (text(3).isEmpty() ||
                        (text(2) != QStringLiteral("Папка") && text(1).isEmpty()))
                        return false;
                }
                return true;
            };
            // Handles events while it waits, which lets the background reader's results arrive in
            // the model.
            ASSERT_TRUE(QTest::qWaitFor(rowsComplete, 60000));
            const QHeaderView *header = view->header();
            const QFontMetrics metrics = view->fontMetrics();
            // An unset icon size comes back invalid; 16 pixels then stand in for the icon that
            // shares the name column with the text.
            const int icon = view->iconSize().isValid() ? view->iconSize().width() : 16;
            bool folderSeen = false, photoSeen = false, tinySeen = false;
            for (int row = 0; row < 3; ++row) {
                QStringList texts;
                for (int column = 0; column < 4; ++column)
                    texts << model->index(row, column, view->rootIndex()).data().toString();
                const std::string line = texts.join(QStringLiteral(" | ")).toStdString();
                if (texts[0] == QStringLiteral("Снимки с поездки")) {
                    folderSeen = true;
                    EXPECT_EQ(texts[1].toStdString(), "") << line;
                    EXPECT_EQ(texts[2].toStdString(), "Папка") << line;
                } else if (texts[0] == QStringLiteral("x.bmp")) {
                    tinySeen = true;
                    EXPECT_EQ(texts[1].toStdString(), "3 байта") << line;
                } else {
                    photoSeen = true;
                    EXPECT_EQ(texts[0], QFileInfo(Photo).fileName()) << line;
                    // Just the unit is checked, as the exact size depends on how Qt encodes the
                    // bitmap.
                    EXPECT_TRUE(texts[1].endsWith(QStringLiteral(" кБ"))) << line;
                    EXPECT_EQ(
                        texts[2],
                        QMimeDatabase().mimeTypeForName(QStringLiteral("image/bmp")).comment());
                    // Matching the MIME database is not enough, since its comment could itself be
                    // in another language; one Cyrillic letter settles it.
                    EXPECT_TRUE(texts[2].contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))))
                        << line;
                    EXPECT_EQ(texts[3].toStdString(), "24.12.2023 10:30") << line;
                }
                // Dates in the Russian way, whatever the file.
                EXPECT_TRUE(texts[3].contains(
                    QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))))
                    << line;
                for (int column = 0; column < 4; ++column) {
                    // The least width that shows the text whole, without counting margins; the
                    // name column also needs room for its icon.
                    const int need =
                        metrics.horizontalAdvance(texts[column]) + (column == 0 ? icon : 0);
                    EXPECT_GE(header->sectionSize(column), need)
                        << "column " << column << " cuts " << texts[column].toStdString();
                }
            }
            EXPECT_TRUE(folderSeen && photoSeen && tinySeen);
            for (int column = 0; column < 4; ++column) {
                EXPECT_GE(
                    header->sectionSize(column),
                    metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()))
                    << "header " << column;
                // The column's right edge must lie within the viewport, so nothing has to be
                // scrolled sideways to be read.
                EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                          view->viewport()->width())
                    << "column " << column << " is not all in view";
            }
            dialog->reject();
        },
        seen);
    opener.Execute(&owner);
    // Without this the test would pass with none of the checks above having run.
    EXPECT_TRUE(seen);
}

// Qt reads the user's locale from the environment once, as it starts: each locale in a child.
TEST(OpenDialogLocaleTest, RussianWhateverTheUsersLocale) {
    for (const char *lang : {"C.UTF-8", "en_US.UTF-8"}) {
        // The part before the dot, "C" or "en_US", is the name the child compares with
        // QLocale::system().
        const std::string name = std::string(lang).substr(0, std::string(lang).find('.'));
        // Runs this same test program again, filtered down to the column test. The other locale
        // variables can outrank LANG, so they are listed without a value and LANG decides.
        TWindowedProcess child(
            "/proc/self/exe",
            {"--gtest_filter=OpenDialogColumnsTest.RussianAndWholeAtTheOpeningSize"},
            {{"LANG", lang},
             {"LC_ALL", std::nullopt},
             {"LC_MESSAGES", std::nullopt},
             {"LC_TIME", std::nullopt},
             {"LC_NUMERIC", std::nullopt},
             {"LANGUAGE", std::nullopt},
             {"DIZERIVUZ_TEST_SYSTEM_LOCALE", name}});
        const std::optional<int> status = child.WaitForEnd(240s);
        ASSERT_TRUE(status.has_value()) << lang;
        // The exit status has a meaning only after a normal exit, hence WIFEXITED first.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << lang << "\n"
            << child.Output() << child.Errors();
        // A filter that matches nothing can also end with status 0, so a renamed test would go
        // unnoticed without this line.
        EXPECT_NE(child.Output().find("[  PASSED  ] 1 test"), std::string::npos) << lang << "\n"
                                                                                 << child.Output();
    }
}

// The preview goes through the program's own decoder only.
class OpenDialogPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // The preview's picture once `path` is highlighted in the dialog.
    QPixmap PreviewFor(const QString &path) {
        QPixmap shown;
        bool seen = false;
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog *dialog) {
                auto *preview = dialog->findChild<QLabel *>(QStringLiteral("Preview"));
                EXPECT_NE(preview, nullptr);
                // An EXPECT and an if, not an ASSERT: the callback has to reach reject() even
                // without a preview label, or Execute would go on waiting.
                if (preview) {
                    // Stands in for the user's highlight. The picture is read right after the
                    // signal, so the preview has to be set before emit returns.
                    emit dialog->currentChanged(path);
                    shown = preview->pixmap();
                }
                dialog->reject();
            },
            seen);
        QWidget owner;
        TQtOpenPictureDialog().Execute(&owner);
        EXPECT_TRUE(seen);
        return shown;
    }

    QTemporaryDir Dir;
};

TEST_F(OpenDialogPreviewTest, NothingForWhatTheLoadWouldRefuseEvenIfQtReadsIt) {
    const QByteArray whole = BitmapBytes(64, 48);
    const QString good = Dir.filePath(QStringLiteral("good.bmp"));
    WriteFile(good, whole);
    // The whole file has a preview, so a missing one below comes from the cut.
    EXPECT_FALSE(PreviewFor(good).isNull());

    // Cut short by a few rows: Qt's reader still makes a picture of it.
    const QString cut = Dir.filePath(QStringLiteral("cut.bmp"));
    // Takes 3 * 64 * 4 + 10 = 778 bytes off the end, which leaves the last row that remains
    // incomplete.
    WriteFile(cut, whole.left(whole.size() - 3 * 64 * 4 - 10));
    // If Qt refused the file too, an empty preview would not show which decoder had been asked.
    ASSERT_FALSE(QImageReader(cut).read().isNull()) << "Qt's reader no longer takes it";
    EXPECT_TRUE(PreviewFor(cut).isNull());

    // A JPEG cut short: Qt's reader makes a picture of what there is, the load refuses it.
    QImage image(64, 48, QImage::Format_RGB32);
    // The colours vary from pixel to pixel, which gives the JPEG enough image data for the cut at
    // three quarters to fall inside it. The largest values, 63 * 4 = 252 and 47 * 5 = 235, fit a
    // byte.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, (x * y) % 256, y * 5));
    const QString jpeg = Dir.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(WriteJpeg(jpeg, image));
    ASSERT_TRUE(QFile::resize(jpeg, QFileInfo(jpeg).size() * 3 / 4));
    ASSERT_FALSE(QImageReader(jpeg).read().isNull()) << "Qt's reader no longer takes it";
    EXPECT_TRUE(PreviewFor(jpeg).isNull());

    // A PNG, named as a bitmap or not, has its preview.
    const QString png = Dir.filePath(QStringLiteral("png.bmp"));
    // PNG data under a .bmp name: the preview must go by the content.
    ASSERT_TRUE(image.save(png, "PNG"));
    EXPECT_FALSE(PreviewFor(png).isNull());
}

TEST_F(OpenDialogPreviewTest, NothingForHugeClaimsAndFilesThatAreNoFiles) {
    // 5000 x 5000 by its header, held in a few bytes of run-length data: a valid picture, but
    // too large to decode for a thumbnail.
    fixtures::TBmp rle;
    rle.Width = rle.Height = 5000;
    rle.Bits = 8;
    rle.Compression = 1; // run-length, 8 bits
    // 256 palette entries of 4 bytes each.
    rle.Palette = fixtures::TBytes(1024, 0);
    rle.Pixels = {0, 1}; // the end of the picture
    const fixtures::TBytes bytes = rle.Bytes();
    const QString huge = Dir.filePath(QStringLiteral("huge.bmp"));
    WriteFile(huge, QByteArray(reinterpret_cast<const char *>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())));
    EXPECT_TRUE(PreviewFor(huge).isNull());

    // A FIFO would block an open for ever.
    const QString fifo = Dir.filePath(QStringLiteral("pipe.bmp"));
    // With no writer on the other end, a plain open for reading would hang the test here instead
    // of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(PreviewFor(fifo).isNull());
    // A folder can be highlighted as well and must leave the preview empty.
    EXPECT_TRUE(PreviewFor(Dir.path()).isNull());
}

} // namespace
} // namespace dizerivuz
