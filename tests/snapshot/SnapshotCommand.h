#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace dizerivuz {

// The command as a user runs it, with no X display.
class SnapshotCommand : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    // A picture with slopes in both directions and some grain, made once per size.
    QString Picture(int width = 40, int height = 30) {
        const QString file = Dir.filePath(QStringLiteral("hill-%1x%2.bmp").arg(width).arg(height));
        if (!QFileInfo::exists(file)) {
            QImage image(width, height, QImage::Format_RGB888);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixel(x, y, qRgb(x * 6 % 256, (250 - y * 8) & 255, (x * y) % 256));
            EXPECT_TRUE(image.save(file, "BMP"));
        }
        return file;
    }

    struct TRun {
        int ExitCode;
        QString Out, Err;
        QByteArray Bytes; // standard output as written
    };
    // Extra environment variables, as NAME=VALUE.
    TRun Run(const QStringList &arguments, const QStringList &environment = {}) {
        return RunProgram(QStringLiteral(DIZERIVUZ_SNAPSHOT), arguments, environment);
    }

    // A shell script with the command as "$1" and the arguments after it, run through the
    // launcher's words (as PrivateMounts() gives them) when there are any.
    TRun Shell(const QString &script, const QStringList &arguments,
               const QStringList &launcher = {}) {
        QStringList words = launcher;
        words << "sh"
              << "-c" << script << "sh" << QStringLiteral(DIZERIVUZ_SNAPSHOT) << arguments;
        const QString program = words.takeFirst();
        return RunProgram(program, words, {});
    }

    TRun RunProgram(const QString &program, const QStringList &arguments,
                    const QStringList &environment) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("LP_NUM_THREADS", "2");
        for (const QString &variable : environment)
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(300000));
        const QByteArray out = process.readAllStandardOutput();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(out), QString::fromUtf8(process.readAllStandardError()), out};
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
