#pragma once

#include "HeightField.h"

#include <QByteArray>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace dizerivuz {

// A loaded-looking record: dimensions and grids of this size, every value zero.
inline THeightField SizedRecord(int width, int height) {
    THeightField field;
    field.GridWidth = width;
    field.GridHeight = height;
    field.Heights.assign(width, std::vector<Extended>(height));
    field.Normals.assign(width, std::vector<TNormal>(height));
    field.Colors.assign(width, std::vector<TVertexColor>(height));
    return field;
}

// The bytes of an extended value that carry it: ten of the x87 format's sixteen (the rest is
// padding that no load writes), all of them where long double is another format.
inline constexpr std::size_t ExtendedBytes =
    std::numeric_limits<Extended>::digits == 64 ? 10 : sizeof(Extended);

// Whether two values are the same to the last bit (a zero of the other sign differs too).
bool Same(Extended a, Extended b);
bool Same(float a, float b);
// An extended value with all its digits, for a failure's message.
std::string Str(Extended v);

// Where `got` differs from `want`, bit for bit: the dimensions, the sizes of every grid and
// column, and every height, normal and colour (the first few places that differ); nothing when
// they are the same record.
std::optional<std::string> RecordDifference(const THeightField &got, const THeightField &want);

// A digest (SHA-256, in hex) of everything the record holds, the same bits giving the same
// digest: to compare records across processes, or without keeping a copy of a large one.
QByteArray RecordDigest(const THeightField &field);

} // namespace dizerivuz
