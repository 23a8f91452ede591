#include "Snapshot.h"

#include "EglPaneContext.h"
#include "Loader.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstring>
#include <memory>

namespace dizerivuz {

namespace {

constexpr int MinSize = 24;
constexpr int MaxSize = 8192;

QString Program() {
    return QString::fromLatin1(SnapshotProgram);
}

// A whole decimal number within [low, high], or nothing.
std::optional<int> Whole(const QString &text, int low, int high) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

TSnapshotArguments ParseSnapshotArguments(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws a bitmap as the Dizerivuz viewer shows it, without a display, and "
        "writes the picture as PNG.\n"
        "The four panes are arranged as in the window: 1 wire grid (top left), 2 lit "
        "white surface (top right),\n3 lit coloured surface (bottom left), 4 unlit "
        "coloured surface (bottom right).\n"
        "Exit status: 0 written, 1 load, drawing or write failure, 2 usage error."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Size of the written picture, each side 24 to 8192 (default 1280x960)."),
        QStringLiteral("WxH"));
    const QCommandLineOption distance(
        QStringLiteral("distance"),
        QStringLiteral("Camera distance, 20 to 600, as the distance slider (default 200)."),
        QStringLiteral("D"));
    const QCommandLineOption rotateY(
        QStringLiteral("rotate-y"),
        QStringLiteral("Turn about the vertical axis in degrees, 0 to 359 (default 20)."),
        QStringLiteral("B"));
    const QCommandLineOption rotateX(
        QStringLiteral("rotate-x"),
        QStringLiteral("Tilt about the horizontal axis in degrees, 0 to 359 (default 40)."),
        QStringLiteral("A"));
    const QCommandLineOption pane(
        QStringLiteral("pane"),
        QStringLiteral("Writes pane N (1 to 4) alone at the full size instead of all four."),
        QStringLiteral("N"));
    parser.addOptions({help, size, distance, rotateY, rotateX, pane});
    parser.addPositionalArgument(QStringLiteral("PICTURE.bmp"),
                                 QStringLiteral("The Windows bitmap to draw."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT.png"),
                                 QStringLiteral("Where to write the PNG picture."));

    TSnapshotArguments result;
    QStringList withProgram = arguments;
    withProgram.prepend(Program());
    if (!parser.parse(withProgram)) {
        result.UsageError = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.HelpText = parser.helpText();
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        result.UsageError = QStringLiteral("expected PICTURE.bmp and OUTPUT.png, got %1 file "
                                           "argument(s)")
                                .arg(files.size());
        return result;
    }
    TSnapshotOptions options;
    options.Picture = files[0];
    options.Output = files[1];
    if (parser.isSet(size)) {
        static const QRegularExpression form(QStringLiteral("^([0-9]+)x([0-9]+)$"));
        const QRegularExpressionMatch m = form.match(parser.value(size));
        const auto w = m.hasMatch() ? Whole(m.captured(1), MinSize, MaxSize) : std::nullopt;
        const auto h = m.hasMatch() ? Whole(m.captured(2), MinSize, MaxSize) : std::nullopt;
        if (!w || !h) {
            result.UsageError = QStringLiteral("--size must be WxH with each side from %1 to %2, "
                                               "not '%3'")
                                    .arg(MinSize)
                                    .arg(MaxSize)
                                    .arg(parser.value(size));
            return result;
        }
        options.Width = *w;
        options.Height = *h;
    }
    struct TRanged {
        const QCommandLineOption &Option;
        int Low, High;
        int &Target;
    };
    const TRanged ranged[] = {{distance, 20, 600, options.Camera.Distance},
                              {rotateY, 0, 359, options.Camera.AngleY},
                              {rotateX, 0, 359, options.Camera.AngleX},
                              {pane, 1, 4, options.Pane}};
    for (const TRanged &r : ranged) {
        if (!parser.isSet(r.Option))
            continue;
        const auto value = Whole(parser.value(r.Option), r.Low, r.High);
        if (!value) {
            result.UsageError =
                QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'")
                    .arg(r.Option.names().constFirst())
                    .arg(r.Low)
                    .arg(r.High)
                    .arg(parser.value(r.Option));
            return result;
        }
        r.Target = *value;
    }
    result.Options = options;
    return result;
}

std::array<TTile, 4> PaneTiles(int width, int height) {
    const int left = width / 2;
    const int top = height / 2;
    return {TTile{0, 0, left, top}, TTile{left, 0, width - left, top},
            TTile{0, top, left, height - top}, TTile{left, top, width - left, height - top}};
}

QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed) {
    const std::array<TTile, 4> tiles = PaneTiles(width, height);
    TEglDisplay display;
    std::array<std::unique_ptr<TEglPaneContext>, 4> contexts;
    std::array<TPaneBinding *, 4> bindings{};
    for (int i = 0; i < 4; ++i) {
        // A pane that is not written still runs through the frame, on a token surface.
        const bool alone = pane == i + 1;
        const int w = pane == 0 ? tiles[i].Width : alone ? width : 1;
        const int h = pane == 0 ? tiles[i].Height : alone ? height : 1;
        contexts[i] = std::make_unique<TEglPaneContext>(display, w, h);
        contexts[i]->MakeCurrent();
        InitPaneState();
        bindings[i] = contexts[i].get();
    }
    drawFailed = false;
    RunFrame(bindings, field, camera, [&drawFailed] { drawFailed = true; });

    if (pane != 0)
        return contexts[pane - 1]->ReadPixels();
    QImage picture(width, height, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i) {
        const QImage part = contexts[i]->ReadPixels();
        const TTile &t = tiles[i];
        for (int row = 0; row < t.Height; ++row)
            std::memcpy(picture.scanLine(t.Y + row) + t.X * 4, part.constScanLine(row),
                        static_cast<std::size_t>(t.Width) * 4);
    }
    return picture;
}

TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options) {
    QImage picture;
    bool drawFailed = false;
    try {
        picture = RenderSnapshot(field, options.Width, options.Height, options.Camera, options.Pane,
                                 drawFailed);
    } catch (const TEglError &e) {
        return {1, Program() + QStringLiteral(": no headless OpenGL context: ") +
                       QString::fromStdString(e.what())};
    }
    if (drawFailed)
        return {1, QStringLiteral("Ошибка при прорисовке изображения")};

    // A file is written beside its target and renamed over it, so that a failed write leaves no
    // half picture and an older file of that name stays whole; a device or pipe is written as is.
    const QFileInfo target(options.Output);
    const bool special = target.exists() && !target.isFile();
    QSaveFile saved(options.Output);
    QFile direct(options.Output);
    QFileDevice &file = special ? static_cast<QFileDevice &>(direct) : saved;
    QImageWriter writer(&file, "png");
    const bool written = file.open(QIODevice::WriteOnly) && writer.write(picture) &&
                         (special ? direct.flush() : saved.commit());
    if (!written) {
        const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                            : file.errorString();
        return {1, Program() + QStringLiteral(": cannot write ") + options.Output +
                       QStringLiteral(": ") + reason};
    }
    return {};
}

TSnapshotResult RunSnapshot(const TSnapshotOptions &options) {
    TBitmap bitmap;
    THeightField field;
    if (const auto error = LoadPictureFile(options.Picture, bitmap, field))
        return {1, *error};
    return DrawSnapshot(field, options);
}

} // namespace dizerivuz
