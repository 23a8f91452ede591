#include "Snapshot.h"

#include "EglPaneContext.h"
#include "Loader.h"
#include "MeshExport.h"
#include "OutputFile.h"
#include "PngWriter.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

// Trimming is for glibc's own allocator: under AddressSanitizer another one serves every
// allocation, and glibc's trim then walks arenas that were never set up and crashes.
#if defined(__SANITIZE_ADDRESS__)
#define DIZERIVUZ_GLIBC_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIZERIVUZ_GLIBC_MALLOC 0
#endif
#endif
#if !defined(DIZERIVUZ_GLIBC_MALLOC) && defined(__GLIBC__)
#define DIZERIVUZ_GLIBC_MALLOC 1
#endif
#if DIZERIVUZ_GLIBC_MALLOC
#include <malloc.h>
#endif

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

// Extensions of picture formats other than PNG; an output named so is refused rather than
// filled with a PNG under a misleading name. Other names (none, .dat, devices) get the PNG.
bool NamesAnotherImageFormat(const QString &name) {
    static const QStringList others{"apng", "avif", "bmp",  "cur", "dib",  "exr",  "gif", "hdr",
                                    "heic", "heif", "icns", "ico", "j2k",  "jfif", "jp2", "jpe",
                                    "jpeg", "jpg",  "jxl",  "pam", "pbm",  "pcx",  "pgm", "pnm",
                                    "ppm",  "psd",  "qoi",  "svg", "svgz", "tga",  "tif", "tiff",
                                    "wbmp", "webp", "xbm",  "xcf", "xpm"};
    return others.contains(QFileInfo(name).suffix().toLower());
}

// Sets what the output gets from its name or from --format; the usage error, if any.
QString ChooseFormat(TSnapshotOptions &options, bool formatSet, const QString &formatWord) {
    const QString suffix = QFileInfo(options.Output).suffix();
    const std::optional<TMeshFormat> named = MeshFormatNamed(suffix);
    const bool namesPng = suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    if (!formatSet) {
        if (NamesAnotherImageFormat(options.Output))
            return QStringLiteral("the output %1 names a .%2 picture, but only PNG is written as "
                                  "a picture: name it .png (or .ply, .stl or .obj for a mesh)")
                .arg(options.Output, suffix);
        options.Mesh = named;
        return {};
    }
    const bool png = formatWord.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    const std::optional<TMeshFormat> chosen = MeshFormatNamed(formatWord);
    if (!png && !chosen)
        return QStringLiteral("--format must be png, ply, stl or obj, not '%1'").arg(formatWord);
    const bool namesAnother =
        named ? named != chosen : (namesPng && !png) || NamesAnotherImageFormat(options.Output);
    if (namesAnother)
        return QStringLiteral("the output %1 names a .%2 file, but --format is %3")
            .arg(options.Output, suffix, formatWord);
    options.Mesh = chosen;
    return {};
}

} // namespace

TSnapshotArguments ParseSnapshotArguments(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws a bitmap as the Dizerivuz viewer shows it, without a display, and "
        "writes the picture as PNG,\nor writes the relief as a mesh.\n"
        "The four panes are arranged as in the window: 1 wire grid (top left), 2 lit "
        "white surface (top right),\n3 lit coloured surface (bottom left), 4 unlit "
        "coloured surface (bottom right).\n"
        "The output's extension (any case), or --format, chooses what is written:\n"
        "  .png  the picture of the panes, as does any other name (none, .dat, a device)\n"
        "  .ply  binary little-endian PLY: points with normals and 8-bit colours, triangles "
        "as indices\n"
        "  .stl  binary STL: triangles with the normal of each triangle's plane, no colour\n"
        "  .obj  text OBJ: points with colours from 0 to 1 (v x y z r g b), normals (vn), "
        "triangles (f)\n"
        "A mesh holds exactly the surface the panes draw: the points they send to GL, as the "
        "same\nsingle-precision values, with the same two triangles a cell in the same winding "
        "(the first of a cell\nfaces down, the second up); --solid closes it for printing. "
        "The options that set up the picture\n(--size, --distance, --rotate-y, --rotate-x, "
        "--pane) are refused for a mesh.\n"
        "PNG is the one picture format written: an output name with the extension of another "
        "picture\nformat (.jpg, .bmp, .webp, ...) is a usage error. '-' writes to standard "
        "output.\n"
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
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("Writes FORMAT (png, ply, stl or obj) whatever the output's name, as for "
                       "'-'; a name whose extension names another format is a usage error."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption solid(
        QStringLiteral("solid"),
        QStringLiteral("Closes the mesh into a watertight solid for printing: side walls down to "
                       "a flat base 1 to 2 units below the lowest point, every triangle facing "
                       "outward (the first triangle of each cell turned to face up)."));
    parser.addOptions({help, size, distance, rotateY, rotateX, pane, format, solid});
    parser.addPositionalArgument(QStringLiteral("PICTURE.bmp"),
                                 QStringLiteral("The Windows bitmap to draw."));
    parser.addPositionalArgument(
        QStringLiteral("OUTPUT.png"),
        QStringLiteral("Where to write the PNG picture or the mesh (a file, a device, a pipe, or "
                       "- for standard output)."));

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
    if (const QString error = ChooseFormat(options, parser.isSet(format), parser.value(format));
        !error.isEmpty()) {
        result.UsageError = error;
        return result;
    }
    if (parser.isSet(solid) && !options.Mesh) {
        result.UsageError = QStringLiteral("--solid closes a mesh: name the output .ply, .stl "
                                           "or .obj");
        return result;
    }
    options.Solid = parser.isSet(solid);
    for (const QCommandLineOption *forPicture : {&size, &distance, &rotateY, &rotateX, &pane})
        if (options.Mesh && parser.isSet(*forPicture)) {
            result.UsageError = QStringLiteral("--%1 sets up the picture, but %2 is written as "
                                               "a mesh")
                                    .arg(forPicture->names().constFirst(), options.Output);
            return result;
        }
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

// Work on a thread of its own that frees its EGL state when done, or an unjoinable thread when
// none can be had: the caller then does the work itself.
std::thread EglThread(const std::function<void()> &work) {
    try {
        return std::thread([work] {
            work();
            ReleaseEglThread();
        });
    } catch (const std::system_error &) {
        return {};
    }
}

void ReturnFreedMemory() {
#if DIZERIVUZ_GLIBC_MALLOC
    malloc_trim(0);
#endif
}

// Pane i (1..4) of the viewer's frame on a context of its own, through the frame's own pane
// step. True when its drawing section failed.
bool DrawPane(TPaneBinding &context, const THeightField &field, const TFrameCenter &center,
              const TCamera &camera, int pane) {
    const bool drawn = DrawPaneView(context, pane, field, center, camera);
    context.SwapBuffers();
    return !drawn;
}

} // namespace

QImage RenderSnapshot(THeightField &field, int width, int height, const TCamera &camera, int pane,
                      bool &drawFailed) {
    const TEglDisplay display;
    return RenderSnapshot(display, field, width, height, camera, pane, drawFailed);
}

QImage RenderSnapshot(const TEglDisplay &display, THeightField &field, int width, int height,
                      const TCamera &camera, int pane, bool &drawFailed) {
    drawFailed = false;
    const std::array<TTile, 4> tiles = PaneTiles(width, height);
    const auto tileOf = [&](int i) {
        return pane == 0 ? tiles[i - 1] : TTile{0, 0, width, height};
    };
    const TFrameCenter center = FrameCenter(field);
    QImage picture(width, height, QImage::Format_RGB32);
    uchar *const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();

    // Only the panes written are drawn. Two groups run side by side, the heaviest pane with the
    // lightest (3 and 1) against the middle two; within a group one pane at a time, each context
    // gone before the next is made. The driver so holds the buffers of two panes at most beside
    // the grids, and the record is only read until both are done.
    const std::array<std::array<int, 2>, 2> groups{{{3, 1}, {2, 4}}};
    std::array<bool, 4> failed{};
    std::array<std::exception_ptr, 2> errors;
    const auto drawGroup = [&](int g) {
        try {
            for (int i : groups[g]) {
                if (pane != 0 && pane != i)
                    continue;
                const TTile tile = tileOf(i);
                {
                    TEglPaneContext context(display, tile.Width, tile.Height);
                    context.MakeCurrent();
                    InitPaneState();
                    failed[i - 1] = DrawPane(context, field, center, camera, i);
                    context.ReadPixelsInto(bits + tile.Y * stride + tile.X * 4, stride);
                }
                // The driver frees a pane's scenes and buffers with its context, but the
                // allocator keeps the pages: hand them back before the next pane adds its own.
                ReturnFreedMemory();
            }
        } catch (...) {
            errors[g] = std::current_exception();
        }
    };
    // Without a thread of its own, the second group follows the first.
    std::thread second = pane == 0 ? EglThread([&] { drawGroup(1); }) : std::thread();
    drawGroup(0);
    if (second.joinable())
        second.join();
    else
        drawGroup(1);
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);

    // As in the window: the first failure clears the dimensions, and the panes after it draw
    // nothing.
    for (int i = 1; i <= 4; ++i) {
        if (!failed[i - 1])
            continue;
        drawFailed = true;
        field.GridWidth = 0;
        field.GridHeight = 0;
        for (int later = i + 1; later <= 4 && pane == 0; ++later) {
            const TTile &t = tiles[later - 1];
            for (int row = t.Y; row < t.Y + t.Height; ++row)
                std::fill_n(reinterpret_cast<QRgb *>(picture.scanLine(row)) + t.X, t.Width,
                            qRgb(0, 0, 0));
        }
        break;
    }
    return picture;
}

namespace {

TSnapshotResult NoContext(const TEglError &e) {
    return {1, Program() + QStringLiteral(": no headless OpenGL context: ") +
                   QString::fromStdString(e.what())};
}

TSnapshotResult DrawOnDisplay(const TEglDisplay &display, THeightField &field,
                              const TSnapshotOptions &options) {
    QImage picture;
    bool drawFailed = false;
    try {
        picture = RenderSnapshot(display, field, options.Width, options.Height, options.Camera,
                                 options.Pane, drawFailed);
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    if (drawFailed)
        return DrawingFailed();
    const QString failure = WriteOutputFile(
        options.Output, [&picture](QIODevice &device) { return WritePng(device, picture); });
    return OutputWritten(field, options, failure);
}

// The picture's record, the decoded picture freed once it is built; the load's message, if any.
std::optional<QString> LoadRecord(const QString &picture, THeightField &field) {
    TBitmap bitmap;
    return LoadPictureFile(picture, bitmap, field);
}

} // namespace

TSnapshotResult DrawingFailed() {
    return {1, QStringLiteral("Ошибка при прорисовке изображения")};
}

TSnapshotResult OutputWritten(const THeightField &field, const TSnapshotOptions &options,
                              const QString &writeFailure) {
    if (!writeFailure.isEmpty())
        return {1, Program() + QStringLiteral(": cannot write ") + options.Output +
                       QStringLiteral(": ") + writeFailure};
    if (TooSmallToDraw(field))
        return {0, QStringLiteral("%1: %2 is %3x%4 pixels, below %5x%5: nothing was drawn")
                       .arg(Program(), options.Picture)
                       .arg(field.GridWidth)
                       .arg(field.GridHeight)
                       .arg(MinDrawnSide)};
    return {};
}

TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options) {
    std::optional<TEglDisplay> display;
    try {
        display.emplace();
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    return DrawOnDisplay(*display, field, options);
}

TSnapshotResult RunSnapshot(const TSnapshotOptions &options) {
    if (options.Mesh) {
        THeightField field;
        if (const std::optional<QString> loadError = LoadRecord(options.Picture, field))
            return {1, *loadError};
        return ExportMesh(field, options);
    }
    // Loading Mesa's drivers and LLVM takes about as long as loading a small picture: both at
    // once.
    std::optional<TEglDisplay> display;
    std::exception_ptr displayError;
    const auto startDisplay = [&] {
        try {
            display.emplace();
        } catch (...) {
            displayError = std::current_exception();
        }
    };
    // Without a thread of its own, the display starts after the load.
    std::thread starter = EglThread(startDisplay);
    THeightField field;
    const std::optional<QString> loadError = LoadRecord(options.Picture, field);
    if (starter.joinable())
        starter.join();
    if (loadError)
        return {1, *loadError};
    if (!display && !displayError)
        startDisplay();
    if (displayError) {
        try {
            std::rethrow_exception(displayError);
        } catch (const TEglError &e) {
            return NoContext(e);
        }
    }
    return DrawOnDisplay(*display, field, options);
}

} // namespace dizerivuz
