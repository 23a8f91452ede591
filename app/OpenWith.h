#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QMimeData;

namespace dizerivuz {

// What the command line asks for: nothing, one picture to load as if chosen in the open
// dialog, the help or the version on the terminal, or something the viewer does not understand.
struct TStartArguments {
    std::optional<QString> Picture;
    bool Help = false;    // -h, --help
    bool Version = false; // --version
    bool Usage = false;   // more than one picture, or an option the viewer does not have
    QString UsageError;   // what was wrong, for the terminal
};

// `arguments` as QCoreApplication::arguments() gives them (Qt's own options taken out) or as
// main() gets them (the values of Qt's options are then skipped), the program's name first.
// "--" ends the options, so that a picture whose name begins with '-' can still be named.
TStartArguments ParseStartArguments(const QStringList &arguments);

// What the viewer prints instead of opening its window, and the status it then exits with.
struct TTerminalAnswer {
    bool ToStandardOutput = true; // otherwise standard error
    QString Text;
    int ExitStatus = 0;
};

// The answer to --help, --version or, once Qt has taken its own options out (`qtOptionsGone`),
// to a usage error; nothing when the window is to open. Before Qt has looked at the command
// line an unknown option may still be one of Qt's, so only help and version are answered.
std::optional<TTerminalAnswer> TerminalAnswer(const TStartArguments &start, bool qtOptionsGone);

// The one local file a drag carries whose headers are those of a picture the load command reads,
// whatever its name; nothing when the drop is to be refused: no files, several files, a remote
// address, a folder, or a file that is not such a picture.
std::optional<QString> DroppedPicture(const QMimeData *data);

} // namespace dizerivuz
