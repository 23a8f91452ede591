// dizerivuz-snapshot's outputs as a user names them: the picture itself through any link, the
// caller's own descriptors, folders that take no new file, devices and FIFOs, full and read-only
// filesystems. Nothing the user had may be lost, and a failure says the system's own reason.
#include "FileNames.h"
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dizerivuz {
namespace {

// A file's bytes, by the name's own bytes (EncodeFileName), which need not be UTF-8.
QByteArray Contents(const QString &file) {
    QByteArray bytes;
    if (std::FILE *f = std::fopen(EncodeFileName(file).constData(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, static_cast<qsizetype>(n));
        std::fclose(f);
    }
    return bytes;
}

void WriteFile(const QString &file, const QByteArray &bytes) {
    std::FILE *f = std::fopen(EncodeFileName(file).constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
    std::fclose(f);
}

// The names in a folder, hidden ones too.
QStringList Names(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t Type(const char *path) {
    struct stat s {};
    return lstat(path, &s) == 0 ? s.st_mode & S_IFMT : 0;
}

class SnapshotOutputs : public SnapshotCommand {
protected:
    // The picture under a name without an extension, so that naming it as the output is no
    // usage error; in a folder of its own.
    QString Input() {
        QDir(Dir.path()).mkpath("in");
        const QString file = Path("in/picture");
        if (!QFileInfo::exists(file)) {
            EXPECT_TRUE(QFile::copy(Picture(), file));
        }
        return file;
    }
};

// The same file under its own name, a symbolic link, a hard link, a descriptor opened on it, or
// the file behind standard input: refused before anything is written, exit 1 (the files, not the
// command line, are at fault: the same words are right with other files), the picture whole.
TEST_F(SnapshotOutputs, AnOutputThatIsThePictureIsRefusedAndThePictureKept) {
    const QString picture = Input();
    const QByteArray before = Contents(picture);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(QFile::link(picture, Path("in/link.png")));
    ASSERT_EQ(link(QFile::encodeName(picture).constData(),
                   QFile::encodeName(Path("in/hard.png")).constData()),
              0);
    const struct {
        const char *What;
        QString Script;
        QStringList Arguments;
        QString Output; // as named in the message
    } cases[] = {
        {"its own name", R"("$1" "$2" "$2")", {picture}, picture},
        {"a symbolic link",
         R"("$1" "$2" "$3")",
         {picture, Path("in/link.png")},
         Path("in/link.png")},
        {"a hard link", R"("$1" "$2" "$3")", {picture, Path("in/hard.png")}, Path("in/hard.png")},
        {"a descriptor appending to it", R"("$1" "$2" /dev/fd/3 3>>"$2")", {picture}, "/dev/fd/3"},
        {"standard output appending to it", R"("$1" "$2" - >>"$2")", {picture}, "-"},
        {"the file behind standard input", R"("$1" - "$2" <"$2")", {picture}, picture},
    };
    for (const auto &c : cases) {
        const TRun run = Shell(c.Script, c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.What << ": " << run.Err.toStdString();
        EXPECT_EQ(run.Err, "dizerivuz-snapshot: cannot write " + c.Output +
                               ": it is the input picture itself\n")
            << c.What;
        EXPECT_EQ(Contents(picture), before) << c.What;
        EXPECT_EQ(Type(QFile::encodeName(Path("in/link.png")).constData()), S_IFLNK) << c.What;
        EXPECT_EQ(Names(Path("in")), QStringList({"hard.png", "link.png", "picture"})) << c.What;
    }
}

// Every name of the descriptor the shell opened, however it is spelt ("own pid": the command's own
// /proc/<pid>/fd/1): appended to, the earlier lines kept, never replaced by a new file.
TEST_F(SnapshotOutputs, TheCallersDescriptorIsWrittenThroughAppendingWhereItAppends) {
    const QByteArray earlier = "first line\nsecond line\n";
    const QString log = Path("app.log");
    for (const char *output :
         {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev//stdout", "/dev/./stdout",
          "/dev/fd//1", "/proc/thread-self/fd/1", "own pid", "/dev/../dev/stdout"}) {
        WriteFile(log, earlier);
        struct stat before {};
        ASSERT_EQ(stat(QFile::encodeName(log).constData(), &before), 0);
        const TRun run = Shell(R"(out=$3; [ "$out" = "own pid" ] && out=/proc/$$/fd/1
                                  exec "$1" --size 64x48 "$2" "$out" >>"$4")",
                               {Picture(), QString::fromLatin1(output), log});
        ASSERT_EQ(run.ExitCode, 0) << output << ": " << run.Err.toStdString();
        const QByteArray now = Contents(log);
        EXPECT_TRUE(now.startsWith(earlier)) << output << ": the earlier lines are gone";
        EXPECT_EQ(QImage::fromData(now.mid(earlier.size()), "PNG").size(), QSize(64, 48))
            << output << ": no PNG after the earlier lines";
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(log).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << output << ": the log was replaced";
    }
    EXPECT_EQ(Names(Dir.path()), QStringList({"app.log", "hill-40x30.bmp"}));
}

// `> file` in a folder where no new file can be made (a read-only bind mount, which holds for
// root too): the shell opened the file before, and the PNG goes through its descriptor.
TEST_F(SnapshotOutputs, AFileTheShellOpenedInAFolderThatTakesNoNewFileIsWritten) {
    QDir(Dir.path()).mkpath("shut");
    const QString folder = Path("shut");
    const TRun run = Shell(
        R"(exec 3>"$3/dash.png" 4>"$3/stdout.png" || exit 1
           mount --bind "$3" "$3" && mount -o remount,bind,ro "$3" || exit 1
           echo mounted
           "$1" --size 64x48 "$2" - >&3; echo "dash $?"
           "$1" --size 64x48 "$2" /dev/stdout >&4; echo "stdout $?"
           "$1" --size 64x48 "$2" "$3/new.png" 2>&1; echo "new $?")",
        {Picture(), folder}, PrivateMounts());
    if (!run.Out.startsWith("mounted\n"))
        GTEST_SKIP() << "no read-only bind mount can be made here (a private mount namespace "
                        "needs root or user namespaces): "
                     << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << run.Out.toStdString();
    EXPECT_EQ(lines[1], "dash 0") << run.Err.toStdString();
    EXPECT_EQ(lines[2], "stdout 0") << run.Err.toStdString();
    // The folder really took no new file, and the command said why.
    EXPECT_EQ(lines[3],
              "dizerivuz-snapshot: cannot write " + folder + "/new.png: Read-only file system");
    EXPECT_EQ(lines[4], "new 1");
    for (const char *name : {"shut/dash.png", "shut/stdout.png"})
        EXPECT_EQ(QImage(Path(name), "PNG").size(), QSize(64, 48)) << name;
    EXPECT_EQ(Names(folder), QStringList({"dash.png", "stdout.png"}));
}

// Writing to /dev/null and /dev/full leaves character devices there, whoever runs it. As root
// the test gets a /dev of its own in a private mount namespace, with its own null and full
// device nodes, so that a fault here cannot replace the machine's /dev/null; a user cannot
// replace /dev/null at all, and the real ones are used.
TEST_F(SnapshotOutputs, DevicesAreWrittenInPlaceAndStayDevices) {
    const QString script =
        R"(if [ "$3" = own ]; then
             mount -t tmpfs -o mode=755 tmpfs /dev && mknod -m 666 /dev/null c 1 3 &&
               mknod -m 666 /dev/full c 1 7 && ln -s /proc/self/fd /dev/fd || exit 1
           fi
           echo mounted
           "$1" --size 64x48 "$2" /dev/null; echo "null $?"
           "$1" --size 64x48 "$2" /dev/full 2>"$4"; status=$?
           grep '^dizerivuz-snapshot: ' "$4"; echo "full $status"
           stat -c %F /dev/null /dev/full)";
    const bool root = geteuid() == 0;
    const TRun run = Shell(script, {Picture(), root ? "own" : "real", Path("errors")},
                           root ? PrivateMounts() : QStringList{});
    if (!run.Out.startsWith("mounted\n"))
        GTEST_SKIP() << "no /dev of its own can be made for root here: " << run.Err.toStdString();
    EXPECT_EQ(run.Out, "mounted\n"
                       "null 0\n"
                       "dizerivuz-snapshot: cannot write /dev/full: No space left on device\n"
                       "full 1\n"
                       "character special file\n"
                       "character special file\n")
        << run.Err.toStdString();
    EXPECT_EQ(Type("/dev/null"), S_IFCHR);
    EXPECT_EQ(Type("/dev/full"), S_IFCHR);
}

// A FIFO is written in place for the reader at its other end, and stays a FIFO.
TEST_F(SnapshotOutputs, AFifoIsWrittenInPlace) {
    const QString fifo = Path("out.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray read;
    std::thread reader([&] {
        QFile pipe(fifo);
        if (pipe.open(QIODevice::ReadOnly))
            read = pipe.readAll();
    });
    const TRun run = Run({Picture(), fifo, "--size", "64x48"});
    reader.join();
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(QImage::fromData(read, "PNG").size(), QSize(64, 48));
    EXPECT_EQ(Type(QFile::encodeName(fifo).constData()), S_IFIFO);
    EXPECT_EQ(Names(Dir.path()), QStringList({"hill-40x30.bmp", "out.fifo"}));
}

// Over an older file on a filesystem that is full, or read-only: the system's own reason, the
// older file whole, no temporary file left. A PNG small enough to sit in one buffer (whose
// failed write Qt's save file once renamed over the old file as a success), one at the default
// size, and the three meshes, which go through the same output.
TEST_F(SnapshotOutputs, AFullOrReadOnlyFilesystemNamesTheCauseAndKeepsTheOlderFile) {
    QDir(Dir.path()).mkpath("small");
    const QString mount = Path("small");
    const struct {
        const char *What;
        const char *Break; // makes the mounted filesystem refuse
        const char *Reason;
    } faults[] = {
        {"full", R"(head -c 1048576 /dev/zero >"$dir/fill" 2>/dev/null; :)",
         "No space left on device"},
        // With the type named, mount passes no options of the mount table, whose uid a user
        // namespace may not map.
        {"read-only", R"(mount -t tmpfs -o remount,ro tmpfs "$dir")", "Read-only file system"},
    };
    const struct {
        const char *Output;
        QStringList Options;
    } outputs[] = {
        {"out.png", {"--size", "64x48"}}, {"out.png", {}}, {"out.ply", {}},
        {"out.stl", {"--solid"}},         {"out.obj", {}},
    };
    for (const auto &fault : faults)
        for (const auto &output : outputs) {
            // Only the command's own lines of its standard error: a library under it may add
            // its own.
            const QString script = QStringLiteral(R"(snapshot=$1 dir=$2 out=$3 errors=$4; shift 4
                mount -t tmpfs -o size=256k tmpfs "$dir" || exit 1
                printf 'older file' >"$dir/$out"
                %1
                echo mounted
                "$snapshot" "$@" 2>"$errors"; status=$?
                grep '^dizerivuz-snapshot: ' "$errors"; echo "status $status"
                cat "$dir/$out"; echo
                ls -A "$dir")")
                                       .arg(QString::fromLatin1(fault.Break));
            const QString target = mount + "/" + output.Output;
            const TRun run = Shell(script,
                                   QStringList{mount, QString::fromLatin1(output.Output),
                                               Path("errors"), Picture(), target} +
                                       output.Options,
                                   PrivateMounts());
            if (!run.Out.startsWith("mounted\n"))
                GTEST_SKIP() << "no small filesystem can be mounted here (a private mount "
                                "namespace needs root or user namespaces): "
                             << run.Err.toStdString();
            const bool full = QByteArray(fault.What) == "full";
            EXPECT_EQ(run.Out, "mounted\ndizerivuz-snapshot: cannot write " + target + ": " +
                                   fault.Reason + "\nstatus 1\nolder file\n" +
                                   (full ? "fill\n" : "") + output.Output + "\n")
                << fault.What << " " << output.Output << " "
                << output.Options.join(' ').toStdString() << ": " << run.Err.toStdString();
        }
}

// "-" and /dev/stdout on a standard output the shell closed, and "-" on a closed standard input:
// a clear error and nothing written, never a file some library opened in their place.
TEST_F(SnapshotOutputs, AClosedStandardDescriptorIsAClearError) {
    const struct {
        const char *Script;
        const char *Error;
    } cases[] = {
        {R"("$1" --size 64x48 "$2" - >&-)", "cannot write -: standard output is closed"},
        {R"("$1" --size 64x48 "$2" /dev/stdout >&-)",
         "cannot write /dev/stdout: standard output is closed"},
        {R"("$1" --format ply "$2" - >&-)", "cannot write -: standard output is closed"},
        {R"("$1" --size 64x48 - "$3/out.png" <&-)", "-: cannot read standard input: it is closed"},
    };
    for (const auto &c : cases) {
        const TRun run = Shell(QString::fromLatin1(c.Script), {Picture(), Dir.path()});
        EXPECT_EQ(run.ExitCode, 1) << c.Script;
        EXPECT_TRUE(run.Err.contains("dizerivuz-snapshot: " + QString::fromLatin1(c.Error)))
            << c.Script << ": " << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.png"))) << c.Script;
    }
}

// SIGINT, SIGTERM and SIGHUP while a mesh is being written beside an older file: the part file
// goes, the older file stays as it was, and the command ends with 128 + the signal. The command
// is stopped once its part file is there, so that the signal comes before the write ends.
TEST_F(SnapshotOutputs, ASignalDuringAWriteLeavesTheOlderFileAndNoPartFile) {
    QDir(Dir.path()).mkpath("out");
    const QString folder = Path("out");
    const QString target = folder + "/relief.ply";
    const QString picture = Picture(2000, 2000);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        bool stoppedWhileWriting = false;
        for (int attempt = 0; attempt < 5 && !stoppedWhileWriting; ++attempt) {
            WriteFile(target, "older file");
            TChildProcess command(DIZERIVUZ_SNAPSHOT,
                                  {"--format", "ply", picture.toStdString(), target.toStdString()});
            ASSERT_GT(command.Pid(), 0);
            const auto writing = [&] { return Names(folder).size() > 1; };
            if (command.WaitFor(writing, std::chrono::minutes(2))) {
                kill(command.Pid(), SIGSTOP);
                stoppedWhileWriting = writing();
                kill(command.Pid(), signal);
                kill(command.Pid(), SIGCONT);
            }
            const std::optional<int> status = command.WaitForEnd(std::chrono::minutes(2));
            ASSERT_TRUE(status.has_value()) << command.Errors();
            if (!stoppedWhileWriting)
                continue;
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal)
                << "status " << *status << ": " << command.Errors();
            EXPECT_EQ(Names(folder), QStringList{"relief.ply"});
            EXPECT_EQ(Contents(target), "older file");
        }
        EXPECT_TRUE(stoppedWhileWriting) << "the write always ended before the command stopped";
    }
}

// Another user's file, replaced by a process that may not give it its owner but is in its group
// (run by setpriv as nobody, in the group users): the group and mode stay, the owner becomes the
// process's own. Only root can set this up.
TEST_F(SnapshotOutputs, AnotherUsersFileReplacedKeepsItsGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user and run as a third";
    const QStringList nobody{"setpriv", "--reuid=65534", "--regid=65534", "--groups=100", "--"};
    QDir(Dir.path()).mkpath("shared");
    const QString shared = Path("shared");
    ASSERT_EQ(chmod(EncodeFileName(Dir.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(EncodeFileName(shared).constData(), 0777), 0);
    const QString picture = Picture();
    if (RunCommand(nobody + QStringList{"sh", "-c", R"(test -x "$1" && test -r "$2")", "sh",
                                        DIZERIVUZ_SNAPSHOT, picture},
                   {})
            .ExitCode != 0)
        GTEST_SKIP() << "setpriv cannot run the command as nobody here (or the build is not "
                        "theirs to read)";
    const QString owned = shared + "/relief.png";
    WriteFile(owned, "older file");
    const QByteArray path = EncodeFileName(owned);
    ASSERT_EQ(chown(path.constData(), 65533, 100), 0);
    ASSERT_EQ(chmod(path.constData(), 0664), 0);
    const TRun run =
        RunCommand(nobody + QStringList{DIZERIVUZ_SNAPSHOT, "--size", "64x48", picture, owned}, {});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(QImage(owned, "PNG").size(), QSize(64, 48));
    struct stat s {};
    ASSERT_EQ(stat(path.constData(), &s), 0);
    EXPECT_EQ(s.st_uid, 65534u);
    EXPECT_EQ(s.st_gid, 100u);
    EXPECT_EQ(s.st_mode & 07777, 0664u);
}

// A file replaced or made reaches the disk under its name: the folder is synced after the
// rename, as the system's calls (traced by strace) show, once for a new file and once over an
// older one. Each thread's calls go to a log of its own, so that no call is split between two
// lines by another thread's.
TEST_F(SnapshotOutputs, TheFolderIsSyncedAfterTheRename) {
    if (RunCommand({"strace", "-qq", "-e", "trace=none", "true"}, {}).ExitCode != 0)
        GTEST_SKIP() << "strace cannot trace here (no ptrace for this user)";
    QDir(Dir.path()).mkpath("out");
    QDir(Dir.path()).mkpath("calls");
    QDir logs(Path("calls"));
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "a new file");
        for (const QString &name : logs.entryList(QDir::Files))
            logs.remove(name);
        if (older)
            WriteFile(Path("out/relief.png"), "older file");
        const TRun run = RunCommand({"strace", "-ff", "-qq", "-e",
                                     "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2", "-o",
                                     Path("calls/thread"), DIZERIVUZ_SNAPSHOT, "--size", "64x48",
                                     Picture(), Path("out/relief.png")},
                                    {});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(QImage(Path("out/relief.png"), "PNG").size(), QSize(64, 48));
        // renameat(FOLDER, "relief.png.xyz", FOLDER, "relief.png"), then fsync(FOLDER).
        static const QRegularExpression renamed(
            QStringLiteral(R"(renameat2?\((\d+), "relief\.png\.[^"]+", \1, "relief\.png")"));
        bool moved = false, synced = false;
        for (const QString &name : logs.entryList(QDir::Files)) {
            QFile file(logs.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString folder;
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QString text = QString::fromLatin1(line);
                if (const QRegularExpressionMatch match = renamed.match(text); match.hasMatch())
                    folder = match.captured(1);
                else if (!folder.isEmpty() && text.startsWith("fsync(" + folder + ")") &&
                         text.endsWith("= 0"))
                    synced = true;
            }
            moved = moved || !folder.isEmpty();
        }
        EXPECT_TRUE(moved) << "no rename into place";
        EXPECT_TRUE(synced) << "the folder was not synced after the rename";
    }
}

// The names of a folder as the system gives them, byte for byte.
std::vector<std::string> RawNames(const QString &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(EncodeFileName(folder).constData())) {
        while (const dirent *entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each kind of name an output can have, new and over an older file: a symbolic link that leads
// nowhere yet (its target is made, as the shell's > makes it), a name of 255 bytes, a path of
// the system's longest, names that are not UTF-8; the replaced file's owner, group and mode
// stay where the process may keep them.
TEST_F(SnapshotOutputs, EveryKindOfNameIsWrittenAsNamed) {
    const QString input = Input();
    const QString latin1 = DecodeFileName("caf\xE9.png");
    const QString name255 = QString(251, 'n') + ".png";
    // Folders of 200 bytes down to a path of 4094 bytes, the longest the system takes (with its
    // ending zero), to a name of 254.
    const QString name254 = QString(250, 'x') + ".png";
    QString deep = Path("deep");
    while (deep.size() + 201 + 1 + name254.size() < 4094)
        deep += '/' + QString(200, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    deep += '/' + QString(4094 - deep.size() - 2 - name254.size(), 'e');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longest = deep + '/' + name254;
    ASSERT_EQ(EncodeFileName(longest).size(), 4094);
    QDir(Dir.path()).mkpath("links");
    ASSERT_EQ(symlink("made/relief.png", EncodeFileName(Path("links/dangling.png")).constData()),
              0);
    QDir(Dir.path()).mkpath("links/made");

    for (const bool older : {false, true}) {
        const struct {
            const char *What;
            QString Output;
            QString Written; // where the PNG ends up
        } cases[] = {
            {"a dangling link", Path("links/dangling.png"), Path("links/made/relief.png")},
            {"255 bytes", Dir.filePath(name255), Dir.filePath(name255)},
            {"the longest path", longest, longest},
            {"not UTF-8", Dir.filePath(latin1), Dir.filePath(latin1)},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.What) + (older ? " over an older file" : ""));
            if (older)
                WriteFile(c.Written, "older file");
            const TRun run = Run({input, c.Output, "--size", "64x48"});
            EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
            EXPECT_EQ(QImage::fromData(Contents(c.Written), "PNG").size(), QSize(64, 48));
            EXPECT_EQ(Type(EncodeFileName(Path("links/dangling.png")).constData()), S_IFLNK);
        }
    }
    const std::vector<std::string> names = RawNames(Dir.path());
    EXPECT_NE(std::find(names.begin(), names.end(), "caf\xE9.png"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), EncodeFileName(name255).toStdString()),
              names.end());
    EXPECT_EQ(RawNames(Path("links")), (std::vector<std::string>{"dangling.png", "made"}));
    EXPECT_EQ(RawNames(Path("links/made")), std::vector<std::string>{"relief.png"});
    EXPECT_EQ(RawNames(deep).size(), 1u);

    // A picture whose name is not UTF-8 is found.
    const QString picture = Dir.filePath(DecodeFileName("h\xFCgel.bmp"));
    WriteFile(picture, Contents(input));
    const TRun found = Run({picture, Path("found.png"), "--size", "64x48"});
    EXPECT_EQ(found.ExitCode, 0) << found.Err.toStdString();
    // And a missing one is named as given, byte for byte.
    const QString gone = Dir.filePath(DecodeFileName("m\xFC.bmp"));
    const TRun missing = Run({gone, Path("x.png")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(EncodeFileName(missing.Err).contains(EncodeFileName(gone) + ": no such file"))
        << missing.Err.toStdString();

    // Owner, group and mode of the file replaced: another owner only where the process may
    // give one (as root); the mode always.
    const QString owned = Path("owned.png");
    WriteFile(owned, "older file");
    const QByteArray ownedPath = EncodeFileName(owned);
    ASSERT_EQ(chmod(ownedPath.constData(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(ownedPath.constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(Run({input, owned, "--size", "64x48"}).ExitCode, 0);
    struct stat s {};
    ASSERT_EQ(stat(ownedPath.constData(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(s.st_uid, 65534u);
        EXPECT_EQ(s.st_gid, 65534u);
    }
}

} // namespace
} // namespace dizerivuz
