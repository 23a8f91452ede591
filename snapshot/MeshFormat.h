#pragma once

#include <QString>

#include <optional>

namespace dizerivuz {

enum class TMeshFormat { Ply, Stl, Obj };

// The format an extension or a --format word names (any case): "ply", "stl" or "obj".
std::optional<TMeshFormat> MeshFormatNamed(const QString &word);

} // namespace dizerivuz
