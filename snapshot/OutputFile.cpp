#include "OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace dizerivuz {

QString WriteOutputFile(const QString &name, const std::function<QString(QIODevice &)> &write) {
    const bool toStdout = name == QStringLiteral("-");
    const QFileInfo target(name);
    const bool special = toStdout || (target.exists() && !target.isFile());
    QSaveFile saved(name);
    QFile direct(name);
    QFileDevice &file = special ? static_cast<QFileDevice &>(direct) : saved;
    const bool opened = toStdout ? direct.open(fileno(stdout), QIODevice::WriteOnly)
                                 : file.open(QIODevice::WriteOnly);
    QString reason = opened ? write(file) : file.errorString();
    if (reason.isEmpty() && !(special ? direct.flush() : saved.commit()))
        reason = file.errorString();
    // A failed save leaves nothing behind: QSaveFile drops its temporary file when it goes.
    return reason;
}

} // namespace dizerivuz
