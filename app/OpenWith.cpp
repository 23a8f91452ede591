#include "OpenWith.h"

#include "Bitmap.h"
#include "FileNames.h"
#include "Terminal.h"
#include "Texts.h"

#include <QMimeData>
#include <QUrl>

namespace dizerivuz {

namespace {

// Qt's own options that take the next argument as their value (Qt accepts them with one dash or
// two): QGuiApplication's, QApplication's and those of the X11 platform.
bool IsQtOptionWithValue(QString option) {
    static const QStringList withValue{"-platform",
                                       "-platformpluginpath",
                                       "-platformtheme",
                                       "-plugin",
                                       "-qwindowgeometry",
                                       "-qwindowicon",
                                       "-qwindowtitle",
                                       "-session",
                                       "-display",
                                       "-geometry",
                                       "-title",
                                       "-icon",
                                       "-name",
                                       "-visual",
                                       "-style",
                                       "-stylesheet"};
    if (option.startsWith(QStringLiteral("--")))
        option.remove(0, 1);
    return withValue.contains(option);
}

} // namespace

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
            if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
                result.Help = true;
            } else if (argument == QStringLiteral("--version")) {
                result.Version = true;
            } else if (IsQtOptionWithValue(argument) && i + 1 < arguments.size()) {
                ++i; // still in main()'s arguments: Qt's option and its value
            } else if (!result.Usage) {
                result.Usage = true;
                result.UsageError = UnknownOptionText(argument);
            }
            continue;
        }
        pictures.append(argument);
    }
    if (pictures.size() > 1 && !result.Usage) {
        result.Usage = true;
        result.UsageError = TooManyPicturesText(pictures);
    }
    // A usage error loads nothing: it is not clear which picture was meant.
    if (!result.Usage && pictures.size() == 1)
        result.Picture = pictures.first();
    return result;
}

std::optional<TTerminalAnswer> TerminalAnswer(const TStartArguments &start, bool qtOptionsGone) {
    if (start.Help)
        return TTerminalAnswer{true, ViewerHelpText(), 0};
    if (start.Version)
        return TTerminalAnswer{true, VersionText(ViewerProgram), 0};
    if (start.Usage && qtOptionsGone)
        return TTerminalAnswer{false, UsageErrorText(ViewerProgram, start.UsageError), 2};
    return std::nullopt;
}

bool DisplayNamed(const QStringList &arguments, const QString &display,
                  const QString &waylandDisplay, const QString &qpaPlatform) {
    if (!display.isEmpty() || !waylandDisplay.isEmpty() || !qpaPlatform.isEmpty())
        return true;
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        for (const char *option : {"-platform", "--platform", "-display", "--display"})
            if (argument == QLatin1String(option) ||
                argument.startsWith(QLatin1String(option) + QLatin1Char('=')))
                return true;
    }
    return false;
}

std::optional<TTerminalAnswer> NoDisplayAnswer(const TStartArguments &start, bool displayNamed) {
    if (displayNamed)
        return std::nullopt;
    if (start.Usage)
        return TerminalAnswer(start, true);
    return TTerminalAnswer{false, ProgramLines(ViewerProgram, NoDisplayText()), 1};
}

std::optional<QString> DroppedPicture(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    // The path's own bytes, which need not be UTF-8 (toLocalFile() would lose those that are not).
    const QString path = DecodeFileName(
        QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1()));
    // By content, as the load command reads it; only a regular file, as a FIFO would block the
    // read of its header.
    if (!IsRegularFile(path))
        return std::nullopt;
    try {
        TBitmap::ReadDimensions(path);
    } catch (const TBitmapError &) {
        return std::nullopt;
    }
    return path;
}

} // namespace dizerivuz
