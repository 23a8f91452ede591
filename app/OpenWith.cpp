#include "OpenWith.h"

#include <QMimeData>
#include <QUrl>

namespace dizerivuz {

TStartArguments ParseStartArguments(const QStringList &arguments) {
    TStartArguments result;
    QStringList pictures;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (options && argument == QStringLiteral("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            result.Usage = true;
            continue;
        }
        pictures.append(argument);
    }
    if (pictures.size() > 1)
        result.Usage = true;
    // A usage error loads nothing: it is not clear which picture was meant.
    if (!result.Usage && pictures.size() == 1)
        result.Picture = pictures.first();
    return result;
}

std::optional<QString> DroppedPicture(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    if (!path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        return std::nullopt;
    return path;
}

} // namespace dizerivuz
