#include "Loader.h"

#include "FileNames.h"
#include "FreshMemory.h"
#include "Parallel.h"
#include "Texts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace dizerivuz {

namespace {

// The one place CalcNormal's arithmetic is written, inlined into the load's loop.
[[gnu::always_inline]] inline void NormalOf(Extended x1, Extended y1, Extended z1, Extended x2,
                                            Extended y2, Extended z2, Extended x3, Extended y3,
                                            Extended z3, Extended &nx, Extended &ny, Extended &nz) {
    const Extended ax = static_cast<double>(x1 - x2);
    const Extended ay = static_cast<double>(y1 - y2);
    const Extended az = static_cast<double>(z1 - z2);
    const Extended bx = static_cast<double>(x2 - x3);
    const Extended by = static_cast<double>(y2 - y3);
    const Extended bz = static_cast<double>(z2 - z3);
    const Extended cx = ay * bz - az * by;
    const Extended cy = az * bx - ax * bz;
    const Extended cz = ax * by - ay * bx;
    const Extended len = static_cast<double>(std::sqrt(cx * cx + cy * cy + cz * cz));
    nx = -cx / len;
    ny = -cy / len;
    nz = -cz / len;
}

// Where columns begin to end - 1 of the three grids lie: the lowest and highest address they
// cover, the bytes they hold and how many they are.
struct TSpan {
    std::uintptr_t Low = UINTPTR_MAX, High = 0;
    std::uint64_t Bytes = 0;
    std::uint64_t Columns = 0;

    // Whether the columns lie side by side with nothing but the allocator's few bytes of its own
    // between them: when it has served them one after another from its heap.
    bool Packed() const { return High > Low && High - Low <= Bytes + 64 * Columns; }
};

TSpan SpanOf(const THeightField &field, int begin, int end) {
    TSpan span;
    const auto cover = [&](const auto &grid) {
        for (int x = begin; x < end; ++x) {
            const auto at = reinterpret_cast<std::uintptr_t>(grid[x].data());
            const std::size_t size = grid[x].capacity() * sizeof(grid[x][0]);
            if (size == 0)
                continue;
            span.Low = std::min(span.Low, at);
            span.High = std::max(span.High, at + size);
            span.Bytes += size;
            ++span.Columns;
        }
    };
    cover(field.Heights);
    cover(field.Normals);
    cover(field.Colors);
    return span;
}

// Maps the fresh memory of columns begin to end - 1 at once, in one call when they lie side by
// side: every call ends by handing its pages to the kernel's shared page lists, which many
// threads contend for.
void PopulateColumns(const THeightField &field, int begin, int end) {
    const int height = field.GridHeight;
    if (const TSpan span = SpanOf(field, begin, end); span.Packed()) {
        Populate(reinterpret_cast<const void *>(span.Low), span.High - span.Low);
        return;
    }
    for (int x = begin; x < end; ++x) {
        Populate(field.Heights[x].data(), height * sizeof(Extended));
        Populate(field.Normals[x].data(), height * sizeof(TNormal));
        Populate(field.Colors[x].data(), height * sizeof(TVertexColor));
    }
}

// Tiles of the picture walked by the load: a band wide enough to use whole cache lines of each
// row, rows few enough that a tile stays in the first-level cache and its address translations.
constexpr int BandColumns = 16;
constexpr int TileRows = 64;

// A part of the load smaller than this costs more in starting its thread than it saves.
constexpr std::int64_t MinPartPixels = 1 << 15;

// The rule of the record for one pixel, from its channels of `bits` bits (8 or 16): the height
// is the sum of red, green and blue over 3 and then over 10 for bytes or 2570 for 16-bit
// channels, so that white is 25.5 either way, each division in extended precision; a colour
// component is its channel over the largest value a channel holds, rounded to single precision.
Extended PixelHeight(int channelSum, int bits) {
    return static_cast<Extended>(channelSum) / 3.0L / (bits == 16 ? 2570.0L : 10.0L);
}

float PixelComponent(int channel, int bits) {
    return static_cast<float>(channel / (bits == 16 ? 65535.0 : 255.0));
}

// The rule for every value of a channel, and the channels of each kind of decoded pixel.
template <int Bits> struct TTables {
    static constexpr int Max = (1 << Bits) - 1;
    Extended Height[3 * Max + 1];
    float Component[Max + 1];

    TTables() {
        for (int sum = 0; sum <= 3 * Max; ++sum)
            Height[sum] = PixelHeight(sum, Bits);
        for (int channel = 0; channel <= Max; ++channel)
            Component[channel] = PixelComponent(channel, Bits);
    }
};

template <int Bits> const TTables<Bits> &Tables() {
    static const TTables<Bits> tables;
    return tables;
}

template <class TPixel> struct TChannels;

template <> struct TChannels<QRgb> {
    static constexpr int Bits = 8;
    static int Red(QRgb p) { return qRed(p); }
    static int Green(QRgb p) { return qGreen(p); }
    static int Blue(QRgb p) { return qBlue(p); }
};

template <> struct TChannels<QRgba64> {
    static constexpr int Bits = 16;
    static int Red(QRgba64 p) { return p.red(); }
    static int Green(QRgba64 p) { return p.green(); }
    static int Blue(QRgba64 p) { return p.blue(); }
};

// Appends the normals of column x; its right-hand neighbour must already hold its heights.
void AppendNormalColumn(THeightField &field, int x) {
    std::vector<TNormal> &normals = field.Normals[x];
    const int height = field.GridHeight;
    if (height == 0)
        return;
    if (x == field.GridWidth - 1) {
        normals.insert(normals.end(), static_cast<std::size_t>(height), TNormal{{1, 1, 1}});
        return;
    }
    const Extended *left = field.Heights[x].data();
    const Extended *right = field.Heights[x + 1].data();
    // The coordinates enter only through their differences, which are the same exact 0, -1 and
    // 0, -1 for every point: with x = y = 0 the compiler can fold them, and every value is still
    // the one CalcNormal gives for the point's own coordinates.
    // Loads of extended values are dear: each right-hand height is read once and kept for the
    // next row.
    Extended h10 = right[0];
    for (int y = 0; y < height - 1; ++y) {
        const Extended h11 = right[y + 1];
        TNormal n;
        NormalOf(0, left[y], 0, 1, h10, 0, 1, h11, 1, n[1], n[2], n[3]);
        normals.push_back(n);
        h10 = h11;
    }
    normals.push_back(TNormal{{1, 1, 1}});
}

// Heights, colours and normals of columns begin to end - 1, all but the normals of the last:
// the picture is stored by rows and the grids by columns, so walk tiles of a band of columns,
// each tile column by column, so that the tile's rows stay in cache while every column is
// written in order. The normals of a column follow as soon as its right-hand neighbour has its
// heights; every value is the same as in separate passes (heights and colours, normals set to
// 1, the normal pass).
template <class TPixel, class TNext>
void BuildColumns(THeightField &field, const TPixel *pixels, qsizetype stride, int begin, int end,
                  const TNext &next) {
    using TPixelChannels = TChannels<TPixel>;
    const auto &tables = Tables<TPixelChannels::Bits>();
    const int height = field.GridHeight;
    for (int x0 = begin; x0 < end; x0 += BandColumns) {
        const int x1 = std::min(end, x0 + BandColumns);
        for (int y0 = 0; y0 < height; y0 += TileRows) {
            const int y1 = std::min(height, y0 + TileRows);
            // Each row of the next tile lies on its own page: ask for them early.
            for (int y = y1; y < std::min(height, y1 + TileRows); ++y)
                __builtin_prefetch(pixels + y * stride + x0);
            for (int x = x0; x < x1; ++x) {
                // Extended values are copied as bytes: the x87 loads and stores a plain
                // assignment would use are several times slower.
                Extended staged[TileRows];
                const TPixel *p = pixels + y0 * stride + x;
                std::vector<TVertexColor> &colors = field.Colors[x];
                for (int y = y0; y < y1; ++y, p += stride) {
                    const int r = TPixelChannels::Red(*p), g = TPixelChannels::Green(*p),
                              b = TPixelChannels::Blue(*p);
                    std::memcpy(&staged[y - y0], &tables.Height[r + g + b], sizeof(Extended));
                    colors.push_back(
                        {tables.Component[r], tables.Component[g], tables.Component[b]});
                }
                field.Heights[x].insert(field.Heights[x].end(), staged, staged + (y1 - y0));
                next(TLoadStep::HeightsAndColors);
            }
        }
        for (int x = std::max(begin, x0 - 1); x < x1 - 1; ++x) {
            AppendNormalColumn(field, x);
            next(TLoadStep::Normals);
        }
    }
}

} // namespace

void CalcNormal(Extended x1, Extended y1, Extended z1, Extended x2, Extended y2, Extended z2,
                Extended x3, Extended y3, Extended z3, Extended &nx, Extended &ny, Extended &nz) {
    NormalOf(x1, y1, z1, x2, y2, z2, x3, y3, z3, nx, ny, nz);
}

void NormalPass(THeightField &field) {
    if (!GridsCover(field))
        throw std::out_of_range("the grids do not cover the record's dimensions");
    for (int x = 0; x <= field.GridWidth - 2; ++x)
        for (int y = 0; y <= field.GridHeight - 2; ++y) {
            TNormal &n = field.Normals[x][y];
            CalcNormal(x, field.Heights[x][y], y, x + 1, field.Heights[x + 1][y], y, x + 1,
                       field.Heights[x + 1][y + 1], y + 1, n[1], n[2], n[3]);
        }
}

int BuildParts(int width, int height, std::uint64_t spareAddressSpace) {
    if (width <= 0 || height <= 0)
        return 1;
    const std::int64_t pixels = std::int64_t{width} * height;
    std::int64_t parts = std::min<std::int64_t>(UsableProcessors(), pixels / MinPartPixels);
    // Half of what the grids leave pays for the other threads' stacks.
    if (spareAddressSpace != UINT64_MAX)
        parts = std::min<std::int64_t>(parts, 1 + spareAddressSpace / 2 / ThreadStackBytes());
    return static_cast<int>(std::clamp<std::int64_t>(parts, 1, width));
}

void BuildHeightField(const TBitmap &bitmap, THeightField &old, const TAvailableMemory &available,
                      const TLoadStepHook &afterStep, int parts, const TLoadProgress &progress) {
    // Parts call it from their own threads, one at a time.
    std::mutex hookLock;
    const auto reached = [&](TLoadStep step) {
        if (afterStep) {
            const std::lock_guard<std::mutex> guard(hookLock);
            afterStep(step);
        }
    };
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // The old record stays whole beside the new one until the end.
    TMemoryClaim claim;
    claim.Grids = GridBytes(width, height);
    const TMemoryRoom room = available();
    if (const std::optional<std::string> refused = RefuseClaim(claim, room))
        throw TMemoryError(*refused);
    const QImage &picture = bitmap.Image();
    const bool wide = picture.format() == QImage::Format_RGBX64;
    if (width > 0 && picture.format() != QImage::Format_RGB32 && !wide)
        throw TBitmapError("the picture is not decoded to 32-bit or 64-bit RGB");
    if (parts == PartsByMachine) {
        const std::uint64_t limit = std::min(room.AddressSpace, room.Data);
        parts = BuildParts(width, height, limit == UINT64_MAX ? UINT64_MAX : limit - claim.Grids);
    }
    parts = std::clamp(parts, 1, std::max(width, 1));

    THeightField field;

    field.GridWidth = width;
    field.GridHeight = height;
    reached(TLoadStep::Dimensions);
    field.Heights.resize(width);
    field.Normals.resize(width);
    field.Colors.resize(width);
    reached(TLoadStep::OuterArrays);
    // The columns are taken here, one thread asking the allocator; the parts then fill them.
    for (int x = 0; x < width; ++x) {
        field.Heights[x].reserve(height);
        field.Normals[x].reserve(height);
        field.Colors[x].reserve(height);
        reached(TLoadStep::Columns);
    }

    // Each part builds a run of whole columns: maps its columns' memory, then writes their
    // heights, colours and normals, all but the normals of its last column, whose right-hand
    // neighbour is the next part's. Those follow once every part is done. A value depends only on
    // its pixels, so it is the same whatever the parts.
    const qsizetype stride =
        picture.bytesPerLine() / static_cast<qsizetype>(wide ? sizeof(QRgba64) : sizeof(QRgb));
    std::atomic<bool> stopping = false;
    struct TStopped {};
    const auto firstColumn = [&](int part) {
        return static_cast<int>(std::int64_t{width} * part / parts);
    };
    RunParts(parts, [&](int part) {
        const int begin = firstColumn(part);
        const int end = firstColumn(part + 1);
        // One part's failure ends the others at their next column.
        const auto next = [&](TLoadStep step) {
            if (stopping)
                throw TStopped();
            reached(step);
        };
        // The calling thread's part tells how far the load has come: mapping its columns takes
        // about a third of the time, filling them the rest.
        int built = 0;
        const auto report = [&](TLoadStep step) {
            next(step);
            if (step == TLoadStep::Normals && part == 0 && progress)
                progress(TLoadPhase::Building, (1 + 2.0 * ++built / (end - begin + 1)) / 3);
        };
        try {
            if (part == 0 && progress)
                progress(TLoadPhase::Building, 0);
            PopulateColumns(field, begin, end);
            if (wide)
                BuildColumns(field, reinterpret_cast<const QRgba64 *>(picture.constBits()), stride,
                             begin, end, report);
            else
                BuildColumns(field, reinterpret_cast<const QRgb *>(picture.constBits()), stride,
                             begin, end, report);
            if (end == width && width > 0) {
                AppendNormalColumn(field, width - 1);
                next(TLoadStep::Normals);
            }
        } catch (const TStopped &) {
            // The part that failed reports.
        } catch (...) {
            stopping = true;
            throw;
        }
    });
    for (int part = 1; part < parts; ++part) {
        AppendNormalColumn(field, firstColumn(part) - 1);
        reached(TLoadStep::Normals);
    }
    std::swap(field, old);
    ReleaseGrids(field);
}

std::optional<TLoadFailure> LoadPictureFile(const QString &fileName, TBitmap &bitmap,
                                            THeightField &field, const TAvailableMemory &available,
                                            const TLoadPolicy &policy) {
    const bool standardInput = policy.ReadsStreams && fileName == QLatin1String("-");
    if (!standardInput && !FileExists(fileName))
        return TLoadFailure{
            MissingFileText(fileName), fileName + QStringLiteral(": no such file"), {}};
    QString reason;
    QString details;
    try {
        bitmap.SetWidth(0);
        bitmap.SetHeight(0);
        TLoadPolicy load = policy;
        load.BuildsGrids = true;
        load.Kept += GridBytes(
            static_cast<std::int64_t>(field.Heights.size()),
            field.Heights.empty() ? 0 : static_cast<std::int64_t>(field.Heights[0].size()));
        bitmap.LoadFromFile(fileName, available, load);
        BuildHeightField(bitmap, field, available, {}, PartsByMachine, policy.Progress);
        return std::nullopt;
    } catch (const TLoadCancelled &) {
        bitmap.SetWidth(0);
        throw;
    } catch (const TBitmapError &e) {
        reason = QString::fromStdString(e.what());
        details = PictureProblemText(e.Problem, QString::fromStdString(e.Kind),
                                     e.Width > 0 ? QSize(e.Width, e.Height) : QSize());
    } catch (const TMemoryError &e) {
        reason = QString::fromStdString(e.what());
        details = PictureProblemText(TPictureProblem::TooLarge, {},
                                     QSize(bitmap.Width(), bitmap.Height()));
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("out of memory");
        details = PictureProblemText(TPictureProblem::OutOfMemory);
    } catch (const std::exception &e) {
        reason = QString::fromStdString(e.what());
        details = PictureProblemText(TPictureProblem::Failed);
    } catch (...) {
        reason = QStringLiteral("unknown failure");
        details = PictureProblemText(TPictureProblem::Failed);
    }
    // What the load took is freed by now; the picture half-read goes too.
    bitmap.SetWidth(0);
    return TLoadFailure{LoadFailedText(fileName), fileName + QStringLiteral(": ") + reason,
                        details};
}

} // namespace dizerivuz
