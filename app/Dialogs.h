#pragma once

#include <optional>

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QDateTime;
class QWidget;

namespace dizerivuz {

// A file's size and time as the open dialog shows them, in the default locale (Russian): "1 байт",
// "3 байта", "48,05 кБ", "24.12.2026 10:30".
QString FileSizeText(qint64 bytes);
QString FileDateText(const QDateTime &time);

enum class TMessageKind { Error, Information };

// Every message of the program: modal to its owner, one OK button, returns once closed. The
// details, if any, stand under the text in a smaller hand.
class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    virtual void Show(QWidget *owner, const QString &text, const QString &caption,
                      TMessageKind kind, const QString &details) = 0;
};

// The open dialog of the load command: the chosen or typed name, or nothing on cancel.
class TOpenPictureDialog {
public:
    virtual ~TOpenPictureDialog() = default;
    virtual std::optional<QString> Execute(QWidget *owner) = 0;
    // A picture was chosen, here, on the command line or by a drop: the next dialog starts in
    // its folder.
    virtual void PictureChosen(const QString &fileName) { (void)fileName; }
};

// The save dialogs: the name chosen or typed, with the filter it was chosen under (its index in
// `filters`), or nothing on cancel.
struct TSaveChoice {
    QString FileName;
    int Filter = 0;
};
class TSaveFileDialog {
public:
    virtual ~TSaveFileDialog() = default;
    virtual std::optional<TSaveChoice> Execute(QWidget *owner, const QString &caption,
                                               const QStringList &filters) = 0;
};

class TQtMessageBoxes final : public TMessageBoxes {
public:
    void Show(QWidget *owner, const QString &text, const QString &caption, TMessageKind kind,
              const QString &details) override;
};

// Non-native so that it looks the same everywhere and can show the picture preview; accepts a
// name that does not exist, so that the load command itself reports it.
// Starts in the folder of the picture last chosen in this run (nothing is kept between runs),
// or in the working folder before any.
class TQtOpenPictureDialog final : public TOpenPictureDialog {
public:
    std::optional<QString> Execute(QWidget *owner) override;
    void PictureChosen(const QString &fileName) override;

private:
    QString StartFolder;
    QStringList History;
    QFileDialog::ViewMode ViewMode = QFileDialog::Detail;
};

// Non-native, like the open dialog. A name typed without an extension gets the chosen filter's;
// an existing file is replaced only once the user has said so. Starts in the folder of the file
// last saved in this run, or in the working folder before any.
class TQtSaveFileDialog final : public TSaveFileDialog {
public:
    std::optional<TSaveChoice> Execute(QWidget *owner, const QString &caption,
                                       const QStringList &filters) override;

private:
    QString StartFolder;
};

// The first extension a filter such as "Рисунок PNG (*.png)" names, without the dot.
QString FilterExtension(const QString &filter);

} // namespace dizerivuz
