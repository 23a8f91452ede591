#pragma once

#include "Bitmap.h"
#include "HeightField.h"
#include "Memory.h"

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

namespace dizerivuz {

// The unit normal of the triangle P1 P2 P3, negated cross product of (P1 - P2) and (P2 - P3).
void CalcNormal(Extended x1, Extended y1, Extended z1, Extended x2, Extended y2, Extended z2,
                Extended x3, Extended y3, Extended z3, Extended &nx, Extended &ny, Extended &nz);

// Normals of every point but the last column and row, from the heights; the others are left
// as they are. Throws std::out_of_range when the grids do not cover the dimensions.
void NormalPass(THeightField &field);

// Bytes the three grids need for a picture of this size, with each column's own overhead.
std::uint64_t GridBytes(std::int64_t width, std::int64_t height);

// Bytes a load of this size must newly allocate beyond what the record's grids already hold
// (their columns are reused or freed before new ones are taken).
std::uint64_t GridBytesToAllocate(const THeightField &field, std::int64_t width,
                                  std::int64_t height);

// The steps of a load from the dimensions on, for tests that make one of them fail.
enum class TLoadStep { Dimensions, OuterArrays, Columns, HeightsAndColors, Normals };
// Called after each step, and within the later steps after each column; may throw.
using TLoadStepHook = std::function<void(TLoadStep)>;

// From a loaded bitmap to a full record: dimensions, grids, heights, colours, normals.
// Throws std::bad_alloc, before the record is touched, when the grids would not fit in memory.
void BuildHeightField(const TBitmap &bitmap, THeightField &field,
                      const TAvailableMemory &available = SystemAvailableMemory,
                      const TLoadStepHook &afterStep = {});

// The load command from the chosen file name on, exactly as the viewer runs it: the
// missing-file check, emptying and loading the bitmap, then the record. Returns the text of the
// error message to show, if any. A missing file or a failed load leaves the record as it was.
std::optional<QString> LoadPictureFile(const QString &fileName, TBitmap &bitmap,
                                       THeightField &field,
                                       const TAvailableMemory &available = SystemAvailableMemory);

} // namespace dizerivuz
