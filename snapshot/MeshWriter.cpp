#include "MeshWriter.h"

#include <array>

namespace dizerivuz {

namespace {

const std::array<TMeshFormatRow, 3> Formats{{
    {TMeshFormat::Ply, "ply", "PLY", WritePly},
    {TMeshFormat::Stl, "stl", "STL", WriteStl},
    {TMeshFormat::Obj, "obj", "OBJ", WriteObj},
}};

} // namespace

std::span<const TMeshFormatRow> MeshFormats() {
    return Formats;
}

std::optional<TMeshFormat> MeshFormatNamed(const QString &word) {
    for (const TMeshFormatRow &row : Formats)
        if (word.compare(QLatin1String(row.Extension), Qt::CaseInsensitive) == 0)
            return row.Format;
    return std::nullopt;
}

const TMeshFormatRow &MeshFormatRow(TMeshFormat format) {
    for (const TMeshFormatRow &row : Formats)
        if (row.Format == format)
            return row;
    return Formats.front();
}

TMeshWriter MeshWriterFor(TMeshFormat format) {
    return MeshFormatRow(format).Write;
}

} // namespace dizerivuz
