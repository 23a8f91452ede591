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

// The steps of a load from the dimensions on, for tests that make one of them fail.
enum class TLoadStep { Dimensions, OuterArrays, Columns, HeightsAndColors, Normals };
// Called after each step, and within the later steps after each column; may throw. The parts
// of a load call it from their own threads, one at a time.
using TLoadStepHook = std::function<void(TLoadStep)>;

// How many parts of whole columns a load of this size is split into, each on a thread of its
// own: one per usable processor, none too small to be worth a thread, and no more threads than
// half of spareAddressSpace (what an address-space or data limit leaves beside the grids;
// UINT64_MAX when there is no limit) pays the stacks of.
int BuildParts(int width, int height, std::uint64_t spareAddressSpace);
inline constexpr int PartsByMachine = 0;

// From a loaded bitmap to a full record: dimensions, grids, heights, colours, normals, built in
// parts of whole columns side by side (BuildParts, unless parts says how many), every value the
// same whatever the parts. The new record is built aside and takes the place of the old one only
// when it is complete: a failure (TMemoryError before anything is allocated when the grids would
// not fit, std::bad_alloc, a step or a progress report that throws) frees everything it took and
// leaves the old record as it was. Progress is reported as TLoadPhase::Building, on the calling
// thread only, from the part that runs there.
void BuildHeightField(const TBitmap &bitmap, THeightField &field,
                      const TAvailableMemory &available = SystemMemoryRoom,
                      const TLoadStepHook &afterStep = {}, int parts = PartsByMachine,
                      const TLoadProgress &progress = {});

// Why a load failed: the message to show, the reason in English for standard error ("name: the
// file is empty"), which each program prints after its own name, and the reason in Russian for
// the box, under its message (what the file is and what is wrong with it; none for a missing
// file).
struct TLoadFailure {
    QString Text;
    QString Reason;
    QString Details;
};

// The load command from the chosen file name on, exactly as the viewer runs it: the
// missing-file check, emptying and loading the bitmap, then the record (its grids counted in the
// memory the bitmap claims), reporting its progress to policy.Progress. A missing file or a
// failed load leaves the record as it was; so does a load that the progress report cancelled,
// which throws TLoadCancelled on, the bitmap emptied.
std::optional<TLoadFailure> LoadPictureFile(const QString &fileName, TBitmap &bitmap,
                                            THeightField &field,
                                            const TAvailableMemory &available = SystemMemoryRoom,
                                            const TLoadPolicy &policy = {});

} // namespace dizerivuz
