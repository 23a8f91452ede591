#include "Snapshot.h"

#include "EglPaneContext.h"
#include "Loader.h"
#include "PngWriter.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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

namespace {

// Pane i (1..4) of the viewer's frame on its own context, step for step as RunFrame draws it: the
// view, then the relief in the pane's mode inside the protected section. A failure there clears
// the dimensions, as in the window, so that the panes after it draw nothing.
void DrawPane(TPaneBinding &context, THeightField &field, const TFrameCenter &center,
              const TCamera &camera, int pane, bool &drawFailed) {
    context.MakeCurrent();
    SetupPaneView(context.PixelWidth(), context.PixelHeight(), camera);
    try {
        if (field.GridWidth > 5 && field.GridHeight > 5)
            DrawRelief(PaneMode(pane), field, center);
    } catch (...) {
        field.GridWidth = 0;
        field.GridHeight = 0;
        drawFailed = true;
    }
    context.SwapBuffers();
}

} // namespace

QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed) {
    drawFailed = false;
    TEglDisplay display;
    const std::array<TTile, 4> tiles = PaneTiles(width, height);
    const TFrameCenter center = FrameCenter(field);
    QImage picture(width, height, QImage::Format_RGB32);
    // Only the panes written are drawn, one at a time, each context gone before the next is
    // made: the driver then holds the buffers of one pane at most beside the grids.
    for (int i = 1; i <= 4; ++i) {
        if (pane != 0 && pane != i)
            continue;
        const TTile tile = pane == 0 ? tiles[i - 1] : TTile{0, 0, width, height};
        TEglPaneContext context(display, tile.Width, tile.Height);
        context.MakeCurrent();
        InitPaneState();
        DrawPane(context, field, center, camera, i, drawFailed);
        context.ReadPixelsInto(picture, tile.X, tile.Y);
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
    QString reason = file.open(QIODevice::WriteOnly) ? WritePng(file, picture) : file.errorString();
    if (reason.isEmpty() && !(special ? direct.flush() : saved.commit()))
        reason = file.errorString();
    if (!reason.isEmpty())
        return {1, Program() + QStringLiteral(": cannot write ") + options.Output +
                       QStringLiteral(": ") + reason};
    return {};
}

TSnapshotResult RunSnapshot(const TSnapshotOptions &options) {
    THeightField field;
    {
        // The decoded picture is not needed once the record is built.
        TBitmap bitmap;
        if (const auto error = LoadPictureFile(options.Picture, bitmap, field))
            return {1, *error};
    }
    return DrawSnapshot(field, options);
}

} // namespace dizerivuz
