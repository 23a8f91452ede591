#include "FrameCycle.h"
#include "HeadlessPanes.h"
#include "HeightField.h"
#include "ImageChecks.h"
#include "Probe.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dizerivuz {
namespace {

// Columns and outer arrays are allocated to their exact length, so that a read one past the end
// lands in the sanitizer's red zone rather than in spare capacity.
template <class T> std::vector<T> ExactColumn(int length, const T &value) {
    return std::vector<T>(static_cast<std::size_t>(length), value);
}

template <class T> void ExactOuter(TGrid<T> &grid, int columns) {
    TGrid<T> resized(static_cast<std::size_t>(columns));
    for (std::size_t x = 0; x < resized.size() && x < grid.size(); ++x)
        resized[x] = std::move(grid[x]);
    grid = std::move(resized);
}

// A loaded record of a relief with some shape to it.
THeightField Loaded(int width, int height) {
    THeightField field;
    field.GridWidth = width;
    field.GridHeight = height;
    field.Heights.reserve(static_cast<std::size_t>(width));
    field.Normals.reserve(static_cast<std::size_t>(width));
    field.Colors.reserve(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        field.Heights.push_back(ExactColumn<Extended>(height, 0));
        for (int y = 0; y < height; ++y)
            field.Heights[x][y] = ((x * 3 + y * 5) % 26);
        field.Normals.push_back(ExactColumn(height, TNormal{{0, 1, 0}}));
        field.Colors.push_back(ExactColumn(height, TVertexColor{1, 0.5f, 0.25f}));
    }
    return field;
}

// Records whose dimensions do not match their grids, as a load that wrote the dimensions, the
// outer arrays in the order heights, normals, colours, and then the columns one by one would
// leave them if it stopped on the way. The load builds its record aside and never leaves one
// of these; the readers are held to staying inside the grids of any record all the same.
enum class TStop {
    DimensionsOnly,
    HeightsOuter,
    HeightsAndNormalsOuter,
    AllOuter,
    FirstColumnHeightsOnly,
    HalfTheColumns,
    AllButTheLastColumnsColours,
};

const char *Name(TStop stop) {
    switch (stop) {
    case TStop::DimensionsOnly:
        return "dimensions set, grids old";
    case TStop::HeightsOuter:
        return "heights' outer array resized";
    case TStop::HeightsAndNormalsOuter:
        return "heights' and normals' outer arrays resized";
    case TStop::AllOuter:
        return "every outer array resized, no column";
    case TStop::FirstColumnHeightsOnly:
        return "first column's heights resized";
    case TStop::HalfTheColumns:
        return "half the columns resized";
    case TStop::AllButTheLastColumnsColours:
        return "all but the last column's colours resized";
    }
    return "?";
}

THeightField HalfBuilt(int oldWidth, int oldHeight, int width, int height, TStop stop) {
    THeightField field = Loaded(oldWidth, oldHeight);
    field.GridWidth = width;
    field.GridHeight = height;
    if (stop == TStop::DimensionsOnly)
        return field;
    ExactOuter(field.Heights, width);
    if (stop == TStop::HeightsOuter)
        return field;
    ExactOuter(field.Normals, width);
    if (stop == TStop::HeightsAndNormalsOuter)
        return field;
    ExactOuter(field.Colors, width);
    if (stop == TStop::AllOuter)
        return field;
    const int columns = stop == TStop::FirstColumnHeightsOnly ? 1
                        : stop == TStop::HalfTheColumns       ? width / 2
                                                              : width;
    for (int x = 0; x < columns; ++x) {
        field.Heights[x] = ExactColumn<Extended>(height, 1);
        if (stop == TStop::FirstColumnHeightsOnly)
            break;
        field.Normals[x] = ExactColumn(height, TNormal{{0, 1, 0}});
        if (stop == TStop::AllButTheLastColumnsColours && x == width - 1)
            break;
        field.Colors[x] = ExactColumn(height, TVertexColor{0, 1, 0});
    }
    return field;
}

struct TSizes {
    const char *What;
    int OldWidth, OldHeight, Width, Height;
};

const TSizes Sizes[] = {
    {"larger both ways", 8, 7, 20, 13},  {"wider only", 8, 9, 15, 9},
    {"higher only", 9, 8, 9, 16},        {"wider but lower", 8, 20, 16, 7},
    {"smaller both ways", 20, 16, 9, 7},
};

class HalfBuiltRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Panes = std::make_unique<THeadlessPanes>(); }
    static void TearDownTestSuite() { Panes.reset(); }
    static std::array<TPaneBinding *, 4> Bindings() { return Panes->Bindings(); }

    static inline std::unique_ptr<THeadlessPanes> Panes;
};

// Every reader of the record, on every state a load can stop in: either the record is drawn
// within its grids, or the frame reports one drawing failure and draws nothing. Reading outside
// the grids is caught by the sanitizer build.
TEST_F(HalfBuiltRecordTest, EveryReaderStaysInsideTheGridsOrReportsTheFailure) {
    TCamera camera;
    camera.Distance = 60;
    for (const TSizes &sizes : Sizes) {
        for (TStop stop :
             {TStop::DimensionsOnly, TStop::HeightsOuter, TStop::HeightsAndNormalsOuter,
              TStop::AllOuter, TStop::FirstColumnHeightsOnly, TStop::HalfTheColumns,
              TStop::AllButTheLastColumnsColours}) {
            SCOPED_TRACE(std::string(sizes.What) + ", " + Name(stop));
            THeightField field =
                HalfBuilt(sizes.OldWidth, sizes.OldHeight, sizes.Width, sizes.Height, stop);
            const bool covered = GridsCover(field);
            // A shrinking load leaves grids at least as large as the new dimensions.
            if (sizes.Width <= sizes.OldWidth && sizes.Height <= sizes.OldHeight) {
                EXPECT_TRUE(covered);
            }

            const TFrameCenter center = FrameCenter(field);
            EXPECT_EQ(center.CenterX, sizes.Width / 2);
            EXPECT_EQ(center.CenterZ, sizes.Height / 2);

            // The probe reads the grids: a hit lies inside them, and nothing is hit in a record
            // that is not covered.
            int hits = 0;
            for (int py = 0; py < 48; py += 3)
                for (int px = 0; px < 64; px += 3)
                    if (const auto hit =
                            ProbeGridPoint(field, camera, 64, 48, px + 0.5, py + 0.5)) {
                        ++hits;
                        EXPECT_TRUE(covered);
                        EXPECT_GE(hit->X, 0);
                        EXPECT_LT(hit->X, sizes.Width);
                        EXPECT_GE(hit->Y, 0);
                        EXPECT_LT(hit->Y, sizes.Height);
                    }
            if (covered) {
                EXPECT_GT(hits, 0);
            }

            int failures = 0;
            RunFrame(Bindings(), field, camera, [&] { ++failures; });
            // The frame after it finds the record cleared and stays silent.
            RunFrame(Bindings(), field, camera, [&] { ++failures; });
            int lit = 0;
            for (int i = 0; i < 4; ++i)
                lit += LitPixels((*Panes)[i].ReadPixels());
            if (covered) {
                EXPECT_EQ(failures, 0);
                EXPECT_EQ(field.GridWidth, sizes.Width);
                EXPECT_EQ(field.GridHeight, sizes.Height);
                EXPECT_GT(lit, 0);
            } else {
                EXPECT_EQ(failures, 1);
                EXPECT_EQ(field.GridWidth, 0);
                EXPECT_EQ(field.GridHeight, 0);
                EXPECT_EQ(lit, 0);
                // Cleared, the record is read by nobody.
                EXPECT_FALSE(ProbeGridPoint(field, camera, 64, 48, 32, 24).has_value());
                EXPECT_EQ(FrameCenter(field).HeightBias, 0);
            }
        }
    }
}

// A binding that reports a size other than its surface's, to see what a pane of no area does
// on a surface whose pixels can still be read. (A pbuffer of no area itself is no use here:
// Mesa's software clear of one with a width but no height writes outside it.)
class TReportedSize final : public TPaneBinding {
public:
    TReportedSize(TEglPaneContext &pane, int width, int height)
        : Pane(pane), Width(width), Height(height) {}
    void MakeCurrent() override { Pane.MakeCurrent(); }
    int PixelWidth() const override { return Width; }
    int PixelHeight() const override { return Height; }
    void SwapBuffers() override { Pane.SwapBuffers(); }

private:
    TEglPaneContext &Pane;
    int Width, Height;
};

TEST_F(HalfBuiltRecordTest, PaneOfNoAreaDrawsNothingAndRaisesNothing) {
    TCamera camera;
    camera.Distance = 60;
    const struct { int Width, Height; } shapes[] = {{0, 48}, {64, 0}, {0, 0}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.Width) + "x" + std::to_string(shape.Height));
        THeightField field = Loaded(20, 16);
        // Pane 2 is of no area; the others go on drawing as usual.
        for (int i = 0; i < 4; ++i) {
            (*Panes)[i].MakeCurrent();
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0, 0, 0, 1);
        }
        TReportedSize empty((*Panes)[1], shape.Width, shape.Height);
        int failures = 0;
        RunFrame({&(*Panes)[0], &empty, &(*Panes)[2], &(*Panes)[3]}, field, camera,
                 [&] { ++failures; });
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(field.GridWidth, 20);
        (*Panes)[1].MakeCurrent();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // A viewport of no area: the relief reaches none of the surface's pixels.
        const QImage image = (*Panes)[1].ReadPixels();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                drawn += p != 0xFFFFFF && p != 0;
            }
        EXPECT_EQ(drawn, 0);
        for (int i : {0, 2, 3})
            EXPECT_GT(LitPixels((*Panes)[i].ReadPixels()), 0) << "pane " << i + 1;
    }
}

} // namespace
} // namespace dizerivuz
