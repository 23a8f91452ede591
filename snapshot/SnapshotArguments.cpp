#include "SnapshotArguments.h"

#include "Texts.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace dizerivuz {

namespace {

constexpr int MinSize = 24;
constexpr int MaxSize = 8192;
constexpr int FirstPane = 1;
constexpr int LastPane = 4;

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
// The extensions of the picture formats other than PNG, which are not written.
const QStringList &OtherPictureExtensions() {
    static const QStringList others{"apng", "avif", "bmp",  "cur", "dib",  "exr",  "gif", "hdr",
                                    "heic", "heif", "icns", "ico", "j2k",  "jfif", "jp2", "jpe",
                                    "jpeg", "jpg",  "jxl",  "pam", "pbm",  "pcx",  "pgm", "pnm",
                                    "ppm",  "psd",  "qoi",  "svg", "svgz", "tga",  "tif", "tiff",
                                    "wbmp", "webp", "xbm",  "xcf", "xpm"};
    return others;
}

bool NamesAnotherImageFormat(const QString &name) {
    return OtherPictureExtensions().contains(QFileInfo(name).suffix().toLower());
}

// Extensions as ".a, .b, .c", in indented lines of the help's width.
QString ExtensionLines(const QStringList &extensions) {
    QString lines, line;
    for (const QString &extension : extensions) {
        const QString word = QStringLiteral(".") + extension;
        if (!line.isEmpty() && line.size() + word.size() + 2 > 98) {
            lines += line + QStringLiteral(",\n");
            line.clear();
        }
        line += (line.isEmpty() ? QStringLiteral("  ") : QStringLiteral(", ")) + word;
    }
    return lines + line;
}

// A positive decimal number (digits, a point, digits) up to `high`, or nothing.
std::optional<double> Positive(const QString &text, double high) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,9}(\\.[0-9]{0,9})?|\\.[0-9]{1,9})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const double value = text.toDouble();
    if (!(value > 0) || value > high)
        return std::nullopt;
    return value;
}

// An option for a camera value; its description is given the range and the start.
QCommandLineOption CameraOption(const char *name, const char *description, const char *valueName,
                                TCameraRange range, int start) {
    return QCommandLineOption(
        QString::fromLatin1(name),
        QString::fromLatin1(description).arg(range.Minimum).arg(range.Maximum).arg(start),
        QString::fromLatin1(valueName));
}

// Sets what the output gets from its name or from --format; the usage error, if any.
QString ChooseFormat(TSnapshotOptions &options, bool formatSet, const QString &formatWord) {
    const QString suffix = QFileInfo(options.Output).suffix();
    const std::optional<TMeshFormat> named = MeshFormatNamed(suffix);
    const bool namesPng = suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    if (const QString refused = UnwrittenMeshReason(options.Output); !refused.isEmpty())
        return QStringLiteral("the output %1 ").arg(options.Output) + refused;
    if (!formatSet) {
        if (NamesAnotherImageFormat(options.Output))
            return QStringLiteral("the output %1 names a .%2 picture, but only PNG is written as "
                                  "a picture: name it .png (or %3 for a mesh)")
                .arg(options.Output, suffix, MeshWords("."));
        options.Mesh = named;
        return {};
    }
    const bool png = formatWord.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    const std::optional<TMeshFormat> chosen = MeshFormatNamed(formatWord);
    if (!png && !chosen)
        return QStringLiteral("--format must be png, %1, not '%2'").arg(MeshWords(""), formatWord);
    const bool namesAnother =
        named ? named != chosen : (namesPng && !png) || NamesAnotherImageFormat(options.Output);
    if (namesAnother)
        return QStringLiteral("the output %1 names a .%2 file, but --format is %3")
            .arg(options.Output, suffix, formatWord);
    options.Mesh = chosen;
    return {};
}

// The argument that named an unknown option, as given ("--bogus", "-x", "--size" of
// "--size=9"), so that the error names it as the viewer's does.
QString UnknownArgument(const QStringList &arguments, const QString &name) {
    for (const QString &argument : arguments) {
        if (argument == QStringLiteral("--"))
            break;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option == QStringLiteral("--") + name || option == QStringLiteral("-") + name)
            return option;
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

TSnapshotArguments ParseSnapshotArguments(const QStringList &arguments) {
    QString formatLines;
    for (const TMeshFormatEntry &f : MeshFormats())
        formatLines += QStringLiteral("  .%1 %2\n")
                           .arg(QLatin1String(f.Word), -5)
                           .arg(QLatin1String(f.Description));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Draws a picture as the Dizerivuz viewer shows it, without a display, and "
            "writes the picture as PNG,\nor writes the relief as a mesh.\n"
            "PICTURE is read by its content, whatever its name: BMP, PNG, JPEG (baseline or "
            "progressive),\nTIFF (strips or tiles; uncompressed, LZW, Deflate or PackBits), WebP "
            "(lossy or lossless),\nor PBM, PGM and PPM. Each pixel's height is (R + G + B) / 3 / "
            "10 for 8-bit channels and\n(R + G + B) / 3 / 2570 for 16-bit ones, from 0 for black "
            "to "
            "25.5 for white; grey counts\nas R = G = B, alpha is ignored, and a palette gives its "
            "colours.\n"
            "The four panes are arranged as in the window: 1 wire grid (top left), 2 lit "
            "white surface (top right),\n3 lit coloured surface (bottom left), 4 unlit "
            "coloured surface (bottom right).\n"
            "--fit chooses the distance that shows the whole relief in every pane, as the "
            "viewer's whole-picture\ncommand does; --distance goes further than the viewer's "
            "slider, which stops at %1 for a picture\nthat fits within it.\n"
            "The output's extension (any case), or --format, chooses what is written:\n"
            "  .png   the picture of the panes, as does any other name (none, .dat, a device)\n"
            "%2"
            "A mesh holds exactly the surface the panes draw: the points they send to GL, as the "
            "same\nsingle-precision values, with the same two triangles a cell in the same winding "
            "(the first of a cell\nfaces down, the second up; in glTF both face up); --solid "
            "closes it for printing, --max-error\nkeeps only the points it needs, and --size-mm, "
            "--height-mm and --base-mm place it in millimetres.\nThe options that set up the "
            "picture (--size, --distance, --fit, --rotate-y, --rotate-x, --pane)\nare refused for "
            "a mesh. An output named for a mesh or scene format that is not written is a\nusage "
            "error:\n%3\n"
            "PNG is the one picture format written: an output name with the extension of another "
            "picture\nformat is a usage error:\n%4\n"
            "A file is written beside its name and renamed over it once whole: a failed write "
            "leaves an older\nfile of that name as it was and no part file. '-', /dev/stdout, "
            "/dev/fd/N and /proc/self/fd/N\nare written through the descriptor given, appending "
            "where it appends; a device or a FIFO is\nwritten in place. An output that is the "
            "picture itself, through any link, is refused.\n"
            "Exit status: 0 written, 1 load, drawing or write failure, 2 usage error. Every line "
            "on "
            "standard\nerror begins with 'dizerivuz-snapshot: '.")
            .arg(DistanceRange.Maximum)
            .arg(formatLines, ExtensionLines(UnwrittenMeshExtensions()),
                 ExtensionLines(OtherPictureExtensions())));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the program's name and version."));
    const TSnapshotOptions defaults;
    // Up to a hundred metres: single-precision positions keep a few micrometres at that size.
    constexpr double MostMillimetres = 100000;
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Size of the written picture, each side %1 to %2 (default %3x%4).")
            .arg(MinSize)
            .arg(MaxSize)
            .arg(defaults.Width)
            .arg(defaults.Height),
        QStringLiteral("WxH"));
    const QCommandLineOption distance = CameraOption(
        "distance", "Camera distance, %1 to %2, beyond the viewer's slider (default %3).", "D",
        SnapshotDistanceRange, defaults.Camera.Distance);
    const QCommandLineOption fit(
        QStringLiteral("fit"),
        QStringLiteral("Chooses the least distance at which the whole relief lies inside every "
                       "pane at the chosen angles, with a margin of %1 pixels; not with "
                       "--distance. A relief that then reaches past the far plane (%2 units "
                       "from the eye) is drawn cut off, with a notice.")
            .arg(FitMargin)
            .arg(FarPlane));
    const QCommandLineOption rotateY =
        CameraOption("rotate-y", "Turn about the vertical axis in degrees, %1 to %2 (default %3).",
                     "B", AngleRange, defaults.Camera.AngleY);
    const QCommandLineOption rotateX = CameraOption(
        "rotate-x", "Tilt about the horizontal axis in degrees, %1 to %2 (default %3).", "A",
        AngleRange, defaults.Camera.AngleX);
    const QCommandLineOption pane(
        QStringLiteral("pane"),
        QStringLiteral("Writes pane N (%1 to %2) alone at the full size instead of all four.")
            .arg(FirstPane)
            .arg(LastPane),
        QStringLiteral("N"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("Writes FORMAT (png, %1) whatever the output's name, as for '-'; a name "
                       "whose extension names another format is a usage error.")
            .arg(MeshWords("")),
        QStringLiteral("FORMAT"));
    const QCommandLineOption solid(
        QStringLiteral("solid"),
        QStringLiteral("Closes the mesh into a watertight solid for printing: side walls down to "
                       "a flat base 1 to 2 units below the lowest point (in millimetres, the "
                       "base of --base-mm on z = 0), every triangle facing outward (the first "
                       "triangle of each cell turned to face up)."));
    const QCommandLineOption maxError(
        QStringLiteral("max-error"),
        QStringLiteral("Writes an adaptive triangulation of the surface instead of every point: "
                       "only the points needed for every drawn point to lie within E (a decimal "
                       "number above 0, in height units even in millimetres) of the mesh, "
                       "measured along the height. The points kept are drawn points with the "
                       "same values; the triangles, all facing up, cover the same area; with "
                       "--solid it closes as the whole surface does."),
        QStringLiteral("E"));
    const QCommandLineOption sizeMm(
        QStringLiteral("size-mm"),
        QStringLiteral("Writes the mesh in millimetres with Z up, standing on z = 0, its longer "
                       "side W mm long (without it a pixel is a millimetre). So does either of "
                       "the next two; W, H and B are decimal numbers above 0, at most %1.")
            .arg(MostMillimetres),
        QStringLiteral("W"));
    const QCommandLineOption heightMm(
        QStringLiteral("height-mm"),
        QStringLiteral("In millimetres, a height of %1 (a white pixel) rises H mm above height 0 "
                       "(without it heights scale as the surface does across).")
            .arg(LargestHeight),
        QStringLiteral("H"));
    const QCommandLineOption baseMm(
        QStringLiteral("base-mm"),
        QStringLiteral("In millimetres, with --solid: the base is B mm thick, its bottom on "
                       "z = 0, so that height h stands at z = B + h / %1 * H (default %2).")
            .arg(LargestHeight)
            .arg(TMillimetres::DefaultBase),
        QStringLiteral("B"));
    parser.addOptions({help, version, size, distance, fit, rotateY, rotateX, pane, format, solid,
                       maxError, sizeMm, heightMm, baseMm});
    parser.addPositionalArgument(
        QStringLiteral("PICTURE"),
        QStringLiteral("The picture to draw: BMP, PNG, JPEG, TIFF, WebP, PBM, PGM or PPM ('-' for "
                       "standard input)."));
    parser.addPositionalArgument(
        QStringLiteral("OUTPUT.png"),
        QStringLiteral("Where to write the PNG picture or the mesh (a file, a device, a pipe, or "
                       "- for standard output)."));

    TSnapshotArguments result;
    QStringList withProgram = arguments;
    withProgram.prepend(QString::fromLatin1(SnapshotProgram));
    if (!parser.parse(withProgram)) {
        const QStringList unknown = parser.unknownOptionNames();
        result.UsageError = unknown.isEmpty()
                                ? parser.errorText()
                                : UnknownOptionText(UnknownArgument(arguments, unknown.first()));
        return result;
    }
    if (parser.isSet(help)) {
        result.StandardOutput = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.StandardOutput = VersionText(SnapshotProgram);
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        result.UsageError = QStringLiteral("expected PICTURE and OUTPUT.png, got %1 file "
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
    for (const QCommandLineOption *forMesh : {&solid, &maxError, &sizeMm, &heightMm, &baseMm})
        if (parser.isSet(*forMesh) && !options.Mesh) {
            result.UsageError = QStringLiteral("--%1 is for a mesh: name the output %2")
                                    .arg(forMesh->names().constFirst(), MeshWords("."));
            return result;
        }
    options.Solid = parser.isSet(solid);
    if (parser.isSet(baseMm) && !options.Solid) {
        result.UsageError = QStringLiteral("--base-mm sets the base of a solid: add --solid");
        return result;
    }
    struct TDecimal {
        const QCommandLineOption &Option;
        double High;
        std::optional<double> &Target;
    };
    std::optional<double> width, height, base;
    const TDecimal decimals[] = {{maxError, 1e9, options.MaxError},
                                 {sizeMm, MostMillimetres, width},
                                 {heightMm, MostMillimetres, height},
                                 {baseMm, MostMillimetres, base}};
    for (const TDecimal &d : decimals) {
        if (!parser.isSet(d.Option))
            continue;
        d.Target = Positive(parser.value(d.Option), d.High);
        if (!d.Target) {
            result.UsageError = QStringLiteral("--%1 must be a decimal number above 0 and at most "
                                               "%2, not '%3'")
                                    .arg(d.Option.names().constFirst())
                                    .arg(d.High, 0, 'f', 0)
                                    .arg(parser.value(d.Option));
            return result;
        }
    }
    if (width || height || base)
        options.Millimetres = TMillimetres{width, height, base};
    for (const QCommandLineOption *forPicture : {&size, &distance, &fit, &rotateY, &rotateX, &pane})
        if (options.Mesh && parser.isSet(*forPicture)) {
            result.UsageError = QStringLiteral("--%1 sets up the picture, but %2 is written as "
                                               "a mesh")
                                    .arg(forPicture->names().constFirst(), options.Output);
            return result;
        }
    if (parser.isSet(fit) && parser.isSet(distance)) {
        result.UsageError = QStringLiteral("--fit chooses the distance: give --fit or --distance, "
                                           "not both");
        return result;
    }
    options.Fit = parser.isSet(fit);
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
    const TRanged ranged[] = {
        {distance, SnapshotDistanceRange.Minimum, SnapshotDistanceRange.Maximum,
         options.Camera.Distance},
        {rotateY, AngleRange.Minimum, AngleRange.Maximum, options.Camera.AngleY},
        {rotateX, AngleRange.Minimum, AngleRange.Maximum, options.Camera.AngleX},
        {pane, FirstPane, LastPane, options.Pane}};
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

} // namespace dizerivuz
