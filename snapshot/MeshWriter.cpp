#include "MeshWriter.h"

#include "Texts.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace dizerivuz {

namespace {

struct TFormat {
    TMeshFormatEntry Entry;
    TMeshWriter Writer;
};

const std::array<TFormat, 5> Formats{{
    {{TMeshFormat::Ply, "ply", "PLY",
      "binary little-endian PLY: points with normals and 8-bit colours, triangles as indices"},
     WritePly},
    {{TMeshFormat::Stl, "stl", "STL",
      "binary STL: triangles with the normal of each triangle's plane, no colour"},
     WriteStl},
    {{TMeshFormat::Obj, "obj", "OBJ",
      "text OBJ: points with colours from 0 to 1 (v x y z r g b), normals (vn), triangles (f)"},
     WriteObj},
    {{TMeshFormat::Glb, "glb", "glTF binary",
      "glTF 2.0 in one binary file: positions, normals, vertex colours (COLOR_0)"},
     WriteGlb},
    {{TMeshFormat::Gltf, "gltf", "glTF",
      "glTF 2.0 as JSON, its buffer inside as a data URI: the same as .glb"},
     WriteGltf},
}};

const std::array<TMeshFormatEntry, Formats.size()> Entries = [] {
    std::array<TMeshFormatEntry, Formats.size()> entries{};
    std::transform(Formats.begin(), Formats.end(), entries.begin(),
                   [](const TFormat &f) { return f.Entry; });
    return entries;
}();

const TFormat &FormatOf(TMeshFormat format) {
    return *std::find_if(Formats.begin(), Formats.end(),
                         [format](const TFormat &f) { return f.Entry.Format == format; });
}

} // namespace

std::span<const TMeshFormatEntry> MeshFormats() {
    return Entries;
}

const TMeshFormatEntry &MeshFormatEntry(TMeshFormat format) {
    return FormatOf(format).Entry;
}

std::optional<TMeshFormat> MeshFormatNamed(const QString &word) {
    for (const TFormat &f : Formats)
        if (word.compare(QLatin1String(f.Entry.Word), Qt::CaseInsensitive) == 0)
            return f.Entry.Format;
    return std::nullopt;
}

const QStringList &UnwrittenMeshExtensions() {
    static const QStringList extensions{
        "3dm",     "3ds",  "3dxml", "3mf",  "abc",  "ac",  "amf",  "ase",  "blend", "dae",
        "dxf",     "fbx",  "ifc",   "iges", "igs",  "iqm", "lwo",  "ma",   "mb",    "md2",
        "md5mesh", "ms3d", "nff",   "off",  "step", "stp", "usd",  "usda", "usdc",  "usdz",
        "vrml",    "vtk",  "vtp",   "wrl",  "x",    "x3d", "x3db", "x3dv", "xaml"};
    return extensions;
}

QStringList MeshWordList(const char *prefix) {
    QStringList words;
    for (const TMeshFormatEntry &f : MeshFormats())
        words << QLatin1String(prefix) + QLatin1String(f.Word);
    return words;
}

QString MeshWords(const char *prefix) {
    return ListedWords(MeshWordList(prefix), QStringLiteral(" or "));
}

QString UnwrittenMeshReason(const QString &name) {
    const QString suffix = QFileInfo(name).suffix();
    if (!UnwrittenMeshExtensions().contains(suffix.toLower()))
        return {};
    return QStringLiteral("names a .%1 file, a format that is not written: name it %2 for a mesh")
        .arg(suffix, MeshWords("."));
}

TMeshWriter MeshWriterFor(TMeshFormat format) {
    return FormatOf(format).Writer;
}

} // namespace dizerivuz
