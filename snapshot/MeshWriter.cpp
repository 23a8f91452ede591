#include "MeshWriter.h"

namespace dizerivuz {

std::optional<TMeshFormat> MeshFormatNamed(const QString &word) {
    const QString lower = word.toLower();
    if (lower == QLatin1String("ply"))
        return TMeshFormat::Ply;
    if (lower == QLatin1String("stl"))
        return TMeshFormat::Stl;
    if (lower == QLatin1String("obj"))
        return TMeshFormat::Obj;
    return std::nullopt;
}

TMeshWriter MeshWriterFor(TMeshFormat format) {
    switch (format) {
    case TMeshFormat::Ply:
        return WritePly;
    case TMeshFormat::Stl:
        return WriteStl;
    default:
        return WriteObj;
    }
}

} // namespace dizerivuz
