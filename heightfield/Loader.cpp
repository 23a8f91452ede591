#include "Loader.h"

#include "Texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include <QFileInfo>

#include <sys/mman.h>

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

// Fresh memory is faulted in a page at a time as it is first written; asking the kernel to map
// a whole column at once costs the same zeroing without a trap per page.
void Populate(void *data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = 4096;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (bytes >= 4 * page)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

// An empty column with room for exactly the height.
template <class T> void ReadyColumn(std::vector<T> &column, std::size_t height) {
    column.reserve(height);
    Populate(column.data(), height * sizeof(T));
}

// Tiles of the picture walked by the load: a band wide enough to use whole cache lines of each
// row, rows few enough that a tile stays in the first-level cache and its address translations.
constexpr int BandColumns = 16;
constexpr int TileRows = 64;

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

template <int Bits> const TTables<Bits> &Tables() {
    static const TTables<Bits> tables;
    return tables;
}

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

// Heights, colours and normals of every point into the grids, whose columns are ready and empty.
template <class TPixel, class TReached>
void FillGrids(const QImage &picture, THeightField &field, const TReached &reached) {
    // The picture is stored by rows and the grids by columns: walk tiles of a band of columns,
    // each tile column by column, so that the tile's rows stay in cache while every column is
    // written in order. The normals of a column follow as soon as its right-hand neighbour has
    // its heights; every value is the same as in separate passes (heights and colours, normals
    // set to 1, the normal pass).
    using TPixelChannels = TChannels<TPixel>;
    const auto &tables = Tables<TPixelChannels::Bits>();
    const int width = field.GridWidth;
    const int height = field.GridHeight;
    const qsizetype stride = picture.bytesPerLine() / static_cast<qsizetype>(sizeof(TPixel));
    const TPixel *pixels = reinterpret_cast<const TPixel *>(picture.constBits());
    for (int x0 = 0; x0 < width; x0 += BandColumns) {
        const int x1 = std::min(width, x0 + BandColumns);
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
                reached(TLoadStep::HeightsAndColors);
            }
        }
        for (int x = std::max(0, x0 - 1); x < x1 - 1; ++x) {
            AppendNormalColumn(field, x);
            reached(TLoadStep::Normals);
        }
    }
    if (width > 0) {
        AppendNormalColumn(field, width - 1);
        reached(TLoadStep::Normals);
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

void BuildHeightField(const TBitmap &bitmap, THeightField &old, const TAvailableMemory &available,
                      const TLoadStepHook &afterStep) {
    const auto reached = [&afterStep](TLoadStep step) {
        if (afterStep)
            afterStep(step);
    };
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // The old record stays whole beside the new one until the end.
    TMemoryClaim claim;
    claim.Grids = GridBytes(width, height);
    if (const std::optional<std::string> refused = RefuseClaim(claim, available()))
        throw TMemoryError(*refused);
    const QImage &picture = bitmap.Image();
    if (width > 0 && picture.format() != QImage::Format_RGB32 &&
        picture.format() != QImage::Format_RGBX64)
        throw TBitmapError("the picture is not decoded to 32-bit or 64-bit RGB");

    THeightField field;

    field.GridWidth = width;
    field.GridHeight = height;
    reached(TLoadStep::Dimensions);
    field.Heights.resize(width);
    field.Normals.resize(width);
    field.Colors.resize(width);
    reached(TLoadStep::OuterArrays);
    for (int x = 0; x < width; ++x) {
        ReadyColumn(field.Heights[x], height);
        ReadyColumn(field.Normals[x], height);
        ReadyColumn(field.Colors[x], height);
        reached(TLoadStep::Columns);
    }

    if (picture.format() == QImage::Format_RGBX64)
        FillGrids<QRgba64>(picture, field, reached);
    else
        FillGrids<QRgb>(picture, field, reached);
    std::swap(field, old);
    ReleaseGrids(field);
}

std::optional<TLoadFailure> LoadPictureFile(const QString &fileName, TBitmap &bitmap,
                                            THeightField &field, const TAvailableMemory &available,
                                            const TLoadPolicy &policy) {
    const bool standardInput = policy.ReadsStreams && fileName == QLatin1String("-");
    if (!standardInput && !QFileInfo::exists(fileName))
        return TLoadFailure{MissingFileText(fileName), fileName + QStringLiteral(": no such file"),
                            {}};
    QString reason;
    QString details;
    try {
        bitmap.SetWidth(0);
        bitmap.SetHeight(0);
        TLoadPolicy load = policy;
        load.BuildsGrids = true;
        bitmap.LoadFromFile(fileName, available, load);
        BuildHeightField(bitmap, field, available);
        return std::nullopt;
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
