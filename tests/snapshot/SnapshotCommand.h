#pragma once

#include "ChildProcess.h"
#include "FileNames.h"
#include "TemporaryDir.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dizerivuz {

// One run of a command to its end: its first word is the program, its standard input the
// input's bytes when given.
struct TSnapshotRun {
    int ExitCode = -1;
    QString Out, Err;
    QByteArray Bytes;    // standard output as written
    bool Exited = false; // it ended, and not by a signal

    // The command's own lines of its standard error, without what a library under it wrote.
    QString Own() const {
        QString lines;
        for (const QString &line : Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("dizerivuz-snapshot: ")))
                lines += line + QLatin1Char('\n');
        return lines;
    }
};
inline TSnapshotRun RunCommand(const QStringList &words, const TEnvironmentChanges &environment,
                               const std::optional<std::string> &input = std::nullopt,
                               std::chrono::minutes limit = std::chrono::minutes(5)) {
    std::vector<std::string> arguments;
    for (const QString &word : words.mid(1))
        arguments.push_back(EncodeFileName(word).toStdString());
    const TChildRun run =
        RunToEnd(words.constFirst().toStdString(), arguments, environment, input, limit);
    EXPECT_TRUE(run.Ended) << "still running after " << limit.count() << " minutes";
    const QByteArray out = QByteArray::fromStdString(run.Output);
    // Names in the messages keep their bytes.
    return {run.ExitCode, QString::fromUtf8(out),
            DecodeFileName(QByteArray::fromStdString(run.Errors)), out,
            run.Ended && run.Signal == 0};
}

// The command as a user runs it, with no X display.
class SnapshotCommand : public ::testing::Test {
protected:
    TTemporaryDir Dir;

    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    // A picture with slopes in both directions and some grain, made once per size.
    QString Picture(int width = 40, int height = 30) {
        const QString file = Dir.filePath(QStringLiteral("hill-%1x%2.bmp").arg(width).arg(height));
        if (!QFileInfo::exists(file)) {
            EXPECT_TRUE(WriteTestPicture(file, {{width, height}, [](int x, int y) {
                                                    return qRgb(x * 6 % 256, (250 - y * 8) & 255,
                                                                (x * y) % 256);
                                                }}));
        }
        return file;
    }

    using TRun = TSnapshotRun;
    // Extra environment variables, as NAME=VALUE.
    TRun Run(const QStringList &arguments, const QStringList &environment = {}) {
        return RunProgram(DIZERIVUZ_SNAPSHOT, arguments, environment);
    }

    // A shell script with the command as "$1" and the arguments after it, run through the
    // launcher's words (as PrivateMounts() gives them) when there are any.
    TRun Shell(const QString &script, const QStringList &arguments,
               const QStringList &launcher = {}) {
        QStringList words = launcher;
        words << "sh"
              << "-c" << script << "sh" << QStringLiteral(DIZERIVUZ_SNAPSHOT) << arguments;
        const QString program = words.takeFirst();
        return RunProgram(program.toStdString(), words, {});
    }

    TRun RunProgram(const std::string &program, const QStringList &arguments,
                    const QStringList &environment) {
        TEnvironmentChanges changes{
            {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"LP_NUM_THREADS", "2"}};
        for (const QString &variable : environment)
            changes[variable.section('=', 0, 0).toStdString()] =
                variable.section('=', 1).toStdString();
        return RunCommand(QStringList{QString::fromStdString(program)} + arguments, changes);
    }
};

// The words that run a command in a mount namespace of its own, where it may mount a tmpfs or
// a read-only bind without touching the machine's: as root plainly, as a user through a user
// namespace (where the system allows them). Scripts run so print "mounted" once their mounts are
// made; without it, no such namespace could be made here.
inline QStringList PrivateMounts() {
    return geteuid() == 0 ? QStringList{"unshare", "-m"} : QStringList{"unshare", "-r", "-m"};
}

} // namespace dizerivuz
