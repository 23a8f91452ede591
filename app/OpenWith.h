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

// `arguments` decoded from argv (DecodedArguments) after the application object has taken Qt's
// own options out, or before (the values of Qt's options are then skipped), the program's name
// first.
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

// Whether the window has anywhere to go as far as the command line (`arguments` as main() gets
// them) and the environment tell: DISPLAY or WAYLAND_DISPLAY set, or a platform or display
// named (QT_QPA_PLATFORM, -platform, -display), which Qt then answers for.
bool DisplayNamed(const QStringList &arguments, const QString &display,
                  const QString &waylandDisplay, const QString &qpaPlatform);

// Before the application object, which aborts without a display: with none named, a usage
// error (exit 2) or that there is no display (exit 1); nothing when a display is named.
std::optional<TTerminalAnswer> NoDisplayAnswer(const TStartArguments &start, bool displayNamed);

// The one local file a drag carries whose headers are those of a picture the load command reads,
// whatever its name; nothing when the drop is to be refused: no files, several files, a remote
// address, a folder, or a file that is not such a picture.
std::optional<QString> DroppedPicture(const QMimeData *data);

} // namespace dizerivuz
