/*
 * Opens the real message box and file dialog and inspects them from inside their own modal loops.
 * Show and Execute do not return until the box is closed, so each test first hands WhenModalOpens
 * a callback that makes the checks and then closes the dialog. The callback's checks count only if
 * it ran, which is why every test also expects its seen flag to be true. The file dialog tests
 * share a temporary folder holding one real picture and one impostor.
 */
#include "Dialogs.h"
#include "ModalWatch.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace dizerivuz {
namespace {

TEST(MessageBoxesTest, ShowsAModalBoxWithOneOkButtonAndReturnsWhenClosed) {
    // One box to show and what it must display; an empty Details must leave the informative text
    // empty.
    struct TCase {
        TMessageKind Kind;
        QMessageBox::Icon Icon;
        const char *Text;
        const char *Caption;
        const char *Details;
    };
    const TCase cases[] = {
        {TMessageKind::Error, QMessageBox::Critical, "Файл x.bmp не найден", "Ошибка", ""},
        {TMessageKind::Error, QMessageBox::Critical, "Ошибка во время загрузки файла x.png",
         "Ошибка", "Файл PNG обрезан: в нём нет части данных изображения."},
        {TMessageKind::Information, QMessageBox::Information, "Dizerivuz\nвторая\nтретья",
         "О программе", ""},
    };
    QWidget owner;
    owner.show();
    for (const TCase &c : cases) {
        bool seen = false;
        WhenModalOpens<QMessageBox>(
            [&](QMessageBox *box) {
                EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.Caption));
                EXPECT_EQ(box->text(), QString::fromUtf8(c.Text));
                EXPECT_EQ(box->informativeText(), QString::fromUtf8(c.Details));
                EXPECT_EQ(box->icon(), c.Icon);
                EXPECT_EQ(box->parentWidget(), &owner);
                EXPECT_TRUE(box->isModal());
                // Asserted before first() is called, which needs a list that is not empty.
                ASSERT_EQ(box->buttons().size(), 1);
                EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
                // Closes the box, which lets the Show call below return.
                box->buttons().first()->click();
            },
            seen);
        TQtMessageBoxes().Show(&owner, QString::fromUtf8(c.Text), QString::fromUtf8(c.Caption),
                               c.Kind, QString::fromUtf8(c.Details));
        // Without this a Show that opened no box would pass, as the other checks are all in the
        // callback.
        EXPECT_TRUE(seen);
    }
}

// Text is named like a bitmap but holds plain words, so a test can tell judging by content from
// judging by extension. Picture is a single colour with sides of 320 and 200, which gives the
// preview test a known shape and a known pixel.
class OpenPictureDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Picture = Dir.filePath(QStringLiteral("picture.bmp"));
        ASSERT_TRUE(WriteTestPicture(Picture, Solid({320, 200}, qRgb(200, 40, 40))));
        Text = Dir.filePath(QStringLiteral("notes.bmp"));
        QFile file(Text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }

    QTemporaryDir Dir;
    QString Picture;
    QString Text;
    QWidget Owner;
};

TEST_F(OpenPictureDialogTest, AcceptsATypedNameThatDoesNotExist) {
    const QString typed = Dir.filePath(QStringLiteral("typed but missing.bmp"));
    bool seen = false;
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Открыть"));
            const QStringList filters = dialog->nameFilters();
            ASSERT_FALSE(filters.isEmpty());
            EXPECT_EQ(filters.first(), QStringLiteral("Bitmaps (*.bmp)"));
            EXPECT_EQ(filters.last(), QStringLiteral("Все файлы (*)"));
            EXPECT_TRUE(filters.contains(QStringLiteral(
                "Все изображения (*.bmp *.dib *.png *.jpg *.jpeg *.jpe *.jfif *.tif *.tiff *.webp "
                "*.pbm *.pgm *.ppm *.pnm)")));
            // The tests reach into the dialog for its buttons and labels as Qt child widgets,
            // which a native dialog would not have.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog->parentWidget(), &Owner);
            dialog->setDirectory(Dir.path());
            dialog->selectFile(typed);
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(buttons, nullptr);
            QPushButton *open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            // The dialog judges the typed name against its model of the folder, which it reads
            // on a thread of its own: a name typed before that read ends can leave the button
            // shut, and so the name is typed again until the button opens. Left shut, the
            // dialog would hold the test to its timeout.
            const bool enabled = QTest::qWaitFor(
                [&] {
                    if (!open->isEnabled()) {
                        dialog->selectFile(QString());
                        dialog->selectFile(typed);
                    }
                    return open->isEnabled();
                },
                60000);
            EXPECT_TRUE(enabled);
            // Rejecting when the button stayed shut still ends Execute; the test then fails on the
            // missing name instead of hanging.
            if (enabled)
                open->click();
            else
                dialog->reject();
        },
        seen);
    const std::optional<QString> chosen = TQtOpenPictureDialog().Execute(&Owner);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(chosen.has_value());
    // The name comes back whole although no such file exists: reporting a missing file is not the
    // dialog's part.
    EXPECT_EQ(*chosen, typed);
}

TEST_F(OpenPictureDialogTest, CancelGivesNothing) {
    bool seen = false;
    WhenModalOpens<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); }, seen);
    EXPECT_FALSE(TQtOpenPictureDialog().Execute(&Owner).has_value());
    EXPECT_TRUE(seen);
}

TEST_F(OpenPictureDialogTest, PreviewsPicturesOnlyScaledDown) {
    bool seen = false;
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog *dialog) {
            auto *preview = dialog->findChild<QLabel *>(QStringLiteral("Preview"));
            ASSERT_NE(preview, nullptr);
            EXPECT_TRUE(preview->isVisible());
            // Emitting the signal stands in for the user highlighting an entry. The pixmap is read
            // straight afterwards, so the preview has to be filled before the emit returns.
            emit dialog->currentChanged(Picture);
            const QPixmap thumbnail = preview->pixmap();
            EXPECT_FALSE(thumbnail.isNull());
            // Scaled to fit, keeping the shape of the picture.
            EXPECT_LE(thumbnail.width(), preview->width());
            EXPECT_LE(thumbnail.height(), preview->height());
            // The picture's ratio is 1.6, and the tolerance allows for sides rounded to whole
            // pixels: a height of 77 wants a width of 123.2, and 123 gives 1.597.
            EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(), 320.0 / 200.0, 0.05);
            EXPECT_EQ(
                QColor(thumbnail.toImage().pixel(thumbnail.width() / 2, thumbnail.height() / 2)),
                QColor(200, 40, 40));
            // Comes after the real picture so that an empty preview shows the old thumbnail was
            // taken away, not merely that none was added.
            emit dialog->currentChanged(Text);
            EXPECT_TRUE(preview->pixmap().isNull());
            emit dialog->currentChanged(Dir.path());
            EXPECT_TRUE(preview->pixmap().isNull());
            dialog->reject();
        },
        seen);
    TQtOpenPictureDialog().Execute(&Owner);
    EXPECT_TRUE(seen);
}

TEST_F(OpenPictureDialogTest, StartsInTheFolderOfThePictureLastChosen) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // One opener serves all the steps, since the folder is remembered in the object; the order of
    // the steps therefore matters.
    TQtOpenPictureDialog opener;
    // What each next dialog shows first, after the names chosen before it.
    struct TStep {
        QString Chosen; // empty: none before this dialog
        QString Folder;
    };
    // The fourth step expects the folder set by the third, and the fifth then moves back to Dir,
    // which shows that an ignored name does not stop later ones from counting.
    const TStep steps[] = {
        {QString(), QDir::currentPath()},
        {Picture, Dir.path()},
        // Missing files still name where the user was looking.
        {other.filePath(QStringLiteral("missing.bmp")), other.path()},
        // A folder that is not there says nothing: keep the last one.
        {other.filePath(QStringLiteral("gone/x.bmp")), other.path()},
        {Text, Dir.path()},
    };
    for (const TStep &step : steps) {
        if (!step.Chosen.isEmpty())
            opener.PictureChosen(step.Chosen);
        bool seen = false;
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog *dialog) {
                // Both sides are made canonical because a temporary or current folder may be
                // reached through a symbolic link, and its spellings would then differ.
                EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                          QDir(step.Folder).canonicalPath())
                    << step.Chosen.toStdString();
                // Every dialog is cancelled, so PictureChosen is the only thing that names a
                // picture to the opener.
                dialog->reject();
            },
            seen);
        opener.Execute(&Owner);
        EXPECT_TRUE(seen);
    }
    // Nothing is kept between runs, nor between dialogs of different windows.
    bool seen = false;
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog *dialog) {
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                      QDir(QDir::currentPath()).canonicalPath());
            dialog->reject();
        },
        seen);
    // A new object must start in the current folder even though opener, still alive, was last
    // pointed at Dir.
    TQtOpenPictureDialog().Execute(&Owner);
    EXPECT_TRUE(seen);
}

TEST_F(OpenPictureDialogTest, LeavesNoSettingsBehind) {
    bool seen = false;
    WhenModalOpens<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); }, seen);
    // The temporary object is gone at the end of this statement, before the settings are looked
    // at.
    TQtOpenPictureDialog().Execute(&Owner);
    EXPECT_TRUE(seen);
    // Where Qt's dialog keeps its state once it is gone.
    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    settings.sync();
    // Holds only where no earlier Qt program has left this file in the user's settings folder.
    // Reading through QSettings does not create it, as nothing is set here.
    EXPECT_FALSE(QFileInfo::exists(settings.fileName())) << settings.fileName().toStdString();
    EXPECT_FALSE(settings.contains(QStringLiteral("FileDialog/lastVisited")));
}

TEST_F(OpenPictureDialogTest, SpeaksRussianWhateverTheLocale) {
    bool seen = false;
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog *dialog) {
            EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), QStringLiteral("Перейти к:"));
            EXPECT_EQ(dialog->labelText(QFileDialog::FileName), QStringLiteral("&Имя файла:"));
            EXPECT_EQ(dialog->labelText(QFileDialog::FileType), QStringLiteral("Типы файлов:"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(buttons, nullptr);
            ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
            ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
            // The ampersand marks the shortcut letter and is removed, so the check is on the
            // wording alone, wherever the shortcut falls.
            EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')),
                      QStringLiteral("Открыть"));
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                      QStringLiteral("Отмена"));
            dialog->reject();
        },
        seen);
    TQtOpenPictureDialog().Execute(&Owner);
    EXPECT_TRUE(seen);
    // Sizes and dates in the dialog's detail view follow the default locale.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The decimal comma shows that number formatting follows the Russian locale too, not only the
    // language it reports.
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
}

} // namespace
} // namespace dizerivuz
