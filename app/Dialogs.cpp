#include "Dialogs.h"

#include "Texts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>

namespace dizerivuz {

namespace {

constexpr int PreviewSide = 160;

// A thumbnail of the picture, or nothing for anything that is not one.
QPixmap PreviewOf(const QString &path) {
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > PreviewSide || size.height() > PreviewSide))
        reader.setScaledSize(size.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > PreviewSide || image.height() > PreviewSide)
        image =
            image.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

} // namespace

void TQtMessageBoxes::Show(QWidget *owner, const QString &text, const QString &caption,
                           TMessageKind kind) {
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<QString> TQtOpenPictureDialog::Execute(QWidget *owner) {
    QFileDialog dialog(owner, OpenDialogCaption());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(OpenDialogFilter());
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

void TQtOpenPictureDialog::PictureChosen(const QString &fileName) {
    if (fileName.isEmpty())
        return;
    // A name typed into a folder that is not there says nothing about where to look next.
    const QFileInfo file(fileName);
    if (QDir(file.absolutePath()).exists())
        StartFolder = file.absolutePath();
}

} // namespace dizerivuz
