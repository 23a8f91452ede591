// dizerivuz-snapshot's outputs as a user names them: the picture itself through any link, the
// caller's own descriptors, folders that take no new file, devices and FIFOs, full and read-only
// filesystems. Nothing the user had may be lost, and a failure says the system's own reason.
#include "SnapshotCommand.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/stat.h>
#include <thread>

namespace dizerivuz {
namespace {

QByteArray Contents(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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

// "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are the descriptor the shell opened: appended
// to, the earlier lines kept, never replaced by a new file.
TEST_F(SnapshotOutputs, TheCallersDescriptorIsWrittenThroughAppendingWhereItAppends) {
    const QByteArray earlier = "first line\nsecond line\n";
    const QString log = Path("app.log");
    for (const char *output : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        WriteFile(log, earlier);
        struct stat before {};
        ASSERT_EQ(stat(QFile::encodeName(log).constData(), &before), 0);
        const TRun run = Shell(R"("$1" --size 64x48 "$2" "$3" >>"$4")",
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

} // namespace
} // namespace dizerivuz
