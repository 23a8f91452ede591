#include "Dialogs.h"

#include "Bitmap.h"
#include "FileNames.h"
#include "Texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>
#include <new>

namespace dizerivuz {

namespace {

constexpr int PreviewSide = 160;

// Pictures larger than this get no preview: a thumbnail is not worth decoding a huge file
// (4 bytes a pixel, so at most 64 MiB).
constexpr std::uint64_t PreviewMaxPixels = 16 * 1024 * 1024;

// Columns of the file model.
enum { NameColumn, SizeColumn, TypeColumn, DateColumn };

// Sizes and dates in Russian. Qt's file model writes them in the system locale (the user's
// LANG), which QLocale::setDefault does not move.
class TRussianFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString() : FileSizeText(files->size(source));
        case DateColumn:
            return FileDateText(files->lastModified(source));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// How wide a column must be to show `texts` whole in `view`.
int ColumnWidthFor(const QTreeView &view, std::initializer_list<QString> texts, int extra = 0) {
    const QFontMetrics metrics = view.fontMetrics();
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // The item's margins on both sides, as the style draws them, and a little air.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return widest + extra + 2 * margin + metrics.averageCharWidth();
}

// Widens the dialog, once laid out and just before it is first mapped, by what the columns lack
// in the file view, as far as the screen allows.
class TWidenToColumns final : public QObject {
public:
    TWidenToColumns(QFileDialog &dialog, QTreeView &view) : QObject(&dialog), View(view) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = static_cast<QWidget *>(watched);
        dialog->removeEventFilter(this);
        const QHeaderView *header = View.header();
        int columns = 0;
        for (int i = 0; i < header->count(); ++i)
            columns += header->sectionSize(i);
        const int lack = columns + View.verticalScrollBar()->sizeHint().width() +
                         2 * View.frameWidth() - View.width();
        if (lack > 0) {
            const QScreen *screen = dialog->screen();
            const int room = screen ? screen->availableGeometry().width() : dialog->width() + lack;
            dialog->resize(std::min(dialog->width() + lack, room), dialog->height());
        }
        return false;
    }

private:
    QTreeView &View;
};

// Every column wide enough for ordinary names, sizes, types and dates, and the dialog wide
// enough for all of them.
void FitColumns(QFileDialog &dialog) {
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    const int icon = view->iconSize().isValid()
                         ? view->iconSize().width()
                         : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    // An ordinary picture name: about 32 characters.
    header->resizeSection(NameColumn,
                          ColumnWidthFor(*view, {QString(32, QLatin1Char('n'))}, icon + 4));
    header->resizeSection(
        SizeColumn,
        ColumnWidthFor(*view,
                       {FileSizeText(1023), FileSizeText(1048575), FileSizeText(1073741823),
                        header->model()->headerData(SizeColumn, Qt::Horizontal).toString()}));
    header->resizeSection(
        TypeColumn,
        ColumnWidthFor(*view,
                       {QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                                    "All other platforms"),
                        QMimeDatabase().mimeTypeForName(QStringLiteral("image/bmp")).comment()}));
    header->resizeSection(
        DateColumn,
        ColumnWidthFor(*view,
                       {FileDateText(QDateTime(QDate(2000, 12, 28), QTime(20, 48))),
                        header->model()->headerData(DateColumn, Qt::Horizontal).toString()}));
    new TWidenToColumns(dialog, *view);
}

// A thumbnail of the picture through the program's own decoder, or nothing for anything the
// load command would refuse, for what is not a regular file (a FIFO would block the open) and
// for pictures too large to be worth decoding here.
QPixmap PreviewOf(const QString &path) {
    if (!IsRegularFile(path))
        return {};
    try {
        const QSize size = TBitmap::ReadDimensions(path);
        if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
            PreviewMaxPixels)
            return {};
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        QImage image = bitmap.Image();
        if (image.isNull())
            return {};
        if (image.width() > PreviewSide || image.height() > PreviewSide)
            image = image.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        return QPixmap::fromImage(image);
    } catch (const TBitmapError &) {
        return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace

QString FileSizeText(qint64 bytes) {
    if (bytes >= 1024)
        return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
    // Qt's own Russian says "байты" whatever the number.
    return ByteCountText(bytes);
}

QString FileDateText(const QDateTime &time) {
    return QLocale().toString(time, QLocale::ShortFormat);
}

void TQtMessageBoxes::Show(QWidget *owner, const QString &text, const QString &caption,
                           TMessageKind kind, const QString &details) {
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    caption, text, QMessageBox::Ok, owner);
    box.setInformativeText(details);
    box.exec();
}

std::optional<QString> TQtOpenPictureDialog::Execute(QWidget *owner) {
    QFileDialog dialog(owner, OpenDialogCaption());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(OpenDialogFilters());
    // Owned by the dialog.
    dialog.setProxyModel(new TRussianFileColumns(&dialog));
    // Qt's dialog would start where any dialog was last, in this run or an earlier one (it keeps
    // that, its folder history and its view in Qt's own settings): only this run counts here.
    dialog.setDirectory(StartFolder.isEmpty() ? QDir::currentPath() : StartFolder);
    dialog.setHistory(History);
    dialog.setViewMode(ViewMode);

    auto *preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(PreviewSide, PreviewSide);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString &path) { preview->setPixmap(PreviewOf(path)); });

    FitColumns(dialog);
    const int result = dialog.exec();
    History = dialog.history();
    ViewMode = dialog.viewMode();
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

QString FilterExtension(const QString &filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

std::optional<TSaveChoice> TQtSaveFileDialog::Execute(QWidget *owner, const QString &caption,
                                                      const QStringList &filters) {
    QFileDialog dialog(owner, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDirectory(StartFolder.isEmpty() ? QDir::currentPath() : StartFolder);
    // The dialog adds the suffix before it asks about replacing, so that it asks about the name
    // that is written.
    const auto suffixOf = [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(FilterExtension(filter));
    };
    if (!filters.isEmpty())
        suffixOf(filters.first());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suffixOf);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    StartFolder = QFileInfo(files.first()).absolutePath();
    return TSaveChoice{
        files.first(),
        std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())))};
}

void TQtOpenPictureDialog::PictureChosen(const QString &fileName) {
    if (fileName.isEmpty())
        return;
    // A name typed into a folder that is not there says nothing about where to look next.
    const QFileInfo file(fileName);
    if (QDir(file.absolutePath()).exists())
        StartFolder = file.absolutePath();
}

} // namespace dizerivuz
