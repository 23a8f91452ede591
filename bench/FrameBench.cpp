// One whole frame of the four panes, headless, against what immediate mode costs at the least,
// what the driver costs from client arrays, and what our own loops cost with no GL at all.
// Run with glFinish at the end of every frame so that the rasteriser's work is measured too.

#include "DrawModes.h"
#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "HeadlessPanes.h"
#include "Loader.h"
#include "PaneTiles.h"
#include "Process.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace dizerivuz;

namespace {

// Every benchmark here runs under the programs' own allocator settings, as the viewer's frames
// and loads do.
[[maybe_unused]] const bool AllocatorSet = (SetAllocatorThresholds(), true);

constexpr int FrameWidth = 1280;
constexpr int FrameHeight = 960;
const TCamera Camera{};

// Rolling hills with fine grain, loaded through the viewer's own load command.
const THeightField &Field(int side) {
    static std::map<int, THeightField> fields;
    auto found = fields.find(side);
    if (found != fields.end())
        return found->second;
    QImage image(side, side, QImage::Format_RGB888);
    std::uint32_t seed = 99;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525 + 1013904223;
            const double t = std::sin(x * 12.0 / side) * std::cos(y * 9.0 / side);
            const int v = static_cast<int>(120 + 100 * t) + static_cast<int>(seed >> 29);
            image.setPixel(x, y, qRgb(v, 255 - v, (v * 3) % 256));
        }
    const QString file =
        QDir::temp().filePath(QStringLiteral("dizerivuz-frame-bench-%1.bmp").arg(side));
    image.save(file, "BMP");
    TBitmap bitmap;
    THeightField &field = fields[side];
    if (LoadPictureFile(file, bitmap, field))
        std::abort();
    QFile::remove(file);
    return field;
}

// Four headless panes in the window's arrangement, made once.
struct TPanes {
    THeadlessPanes Contexts{THeadlessPanes::Tiled(FrameWidth, FrameHeight)};
    std::array<TPaneBinding *, 4> Bindings = Contexts.Bindings();

    TPanes() {
        // Mesa compiles its pipeline for each state on first use: pay that before timing.
        THeightField warm = Field(16);
        for (int frame = 0; frame < 3; ++frame)
            RunFrame(Bindings, warm, Camera, [] {});
        Finish();
    }
    void Finish() {
        for (int i = 0; i < 4; ++i) {
            Contexts[i].MakeCurrent();
            glFinish();
        }
    }
};

TPanes &Panes() {
    static TPanes panes;
    return panes;
}

void SetCells(benchmark::State &state, const THeightField &field) {
    const double cells = double(field.GridWidth - 3) * (field.GridHeight - 3);
    state.counters["cells"] = cells;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells * 4));
}

// One whole frame by the program's own code.
void ProgramFrame(TPanes &panes, THeightField &field, bool &failed) {
    RunFrame(panes.Bindings, field, Camera, [&failed] { failed = true; });
    panes.Finish();
}

void BM_Frame(benchmark::State &state) {
    THeightField field = Field(static_cast<int>(state.range(0)));
    TPanes &panes = Panes();
    bool failed = false;
    for (auto _ : state)
        ProgramFrame(panes, field, failed);
    if (failed)
        state.SkipWithError("drawing failed");
    SetCells(state, field);
}

// Every value the frame sends, prebuilt in flat float arrays indexed x * GridHeight + y.
struct TFlat {
    int Width, Height;
    std::vector<GLfloat> Position, Color, Normal;

    explicit TFlat(const THeightField &field) : Width(field.GridWidth), Height(field.GridHeight) {
        const TFrameCenter c = FrameCenter(field);
        const std::size_t n = static_cast<std::size_t>(Width) * Height;
        Position.resize(3 * n);
        Color.resize(3 * n);
        Normal.resize(3 * n);
        for (int x = 0; x < Width; ++x)
            for (int y = 0; y < Height; ++y) {
                const std::size_t i = 3 * (static_cast<std::size_t>(x) * Height + y);
                Position[i] = static_cast<GLfloat>(x - c.CenterX);
                Position[i + 1] = static_cast<GLfloat>(field.Heights[x][y] - c.HeightBias);
                Position[i + 2] = static_cast<GLfloat>(y - c.CenterZ);
                const TVertexColor &col = field.Colors[x][y];
                Color[i] = col.R;
                Color[i + 1] = col.G;
                Color[i + 2] = col.B;
                for (int k = 0; k < 3; ++k)
                    Normal[i + k] = static_cast<GLfloat>(field.Normals[x][y].Items[k]);
            }
    }
};

template <bool WithColor, bool WithNormal> inline void FlatPoint(const TFlat &f, std::size_t i) {
    const std::size_t k = 3 * i;
    if constexpr (WithColor)
        glColor3f(f.Color[k], f.Color[k + 1], f.Color[k + 2]);
    if constexpr (WithNormal)
        glNormal3f(f.Normal[k], f.Normal[k + 1], f.Normal[k + 2]);
    glVertex3f(f.Position[k], f.Position[k + 1], f.Position[k + 2]);
}

template <GLenum Primitive, bool WithColor, bool WithNormal> void FlatPasses(const TFlat &f) {
    const std::size_t h = static_cast<std::size_t>(f.Height);
    glBegin(Primitive);
    for (int pass = 1; pass <= 2; ++pass)
        for (int x = 2; x <= f.Width - 2; ++x)
            for (int y = 2; y <= f.Height - 2; ++y) {
                const std::size_t i = static_cast<std::size_t>(x) * h + y;
                FlatPoint<WithColor, WithNormal>(f, i);
                if (Primitive == GL_LINES) {
                    FlatPoint<WithColor, WithNormal>(f, pass == 1 ? i + 1 : i + h);
                } else {
                    FlatPoint<WithColor, WithNormal>(f, pass == 1 ? i + h : i + 1);
                    FlatPoint<WithColor, WithNormal>(f, i + h + 1);
                }
            }
    glEnd();
}

void FlatMode(TDrawMode mode, const TFlat &f) {
    TGlBackend gl;
    WithModeState(gl, mode, [&](auto primitive, auto withColor, auto withNormal) {
        FlatPasses<decltype(primitive)::value, decltype(withColor)::value,
                   decltype(withNormal)::value>(f);
    });
}

void FloorFrame(TPanes &panes, const TFlat &flat) {
    for (int i = 1; i <= 4; ++i) {
        TPaneBinding &pane = *panes.Bindings[i - 1];
        pane.MakeCurrent();
        SetupPaneView(pane.PixelWidth(), pane.PixelHeight(), Camera);
        FlatMode(PaneMode(i), flat);
        pane.SwapBuffers();
    }
    panes.Finish();
}

void BM_FrameImmediateFloor(benchmark::State &state) {
    const THeightField &field = Field(static_cast<int>(state.range(0)));
    const TFlat flat(field);
    TPanes &panes = Panes();
    for (auto _ : state)
        FloorFrame(panes, flat);
    SetCells(state, field);
}

// The same primitives of one mode, expanded vertex by vertex into client arrays.
struct TModeArrays {
    GLenum Primitive;
    std::vector<GLfloat> Position, Color, Normal;
};

TModeArrays ExpandMode(TDrawMode mode, const THeightField &field) {
    // Record the mode's own stream, so the arrays hold exactly what immediate mode sends.
    struct TExpander {
        TModeArrays &Out;
        GLfloat C[3] = {1, 1, 1}, N[3] = {0, 0, 1};
        bool UsesColor = false, UsesNormal = false;
        void Begin(GLenum p) { Out.Primitive = p; }
        void End() {}
        void Enable(GLenum) {}
        void Disable(GLenum) {}
        void Color3f(GLfloat r, GLfloat g, GLfloat b) { C[0] = r, C[1] = g, C[2] = b; }
        void Normal3f(GLfloat x, GLfloat y, GLfloat z) { N[0] = x, N[1] = y, N[2] = z; }
        void Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
            Out.Position.insert(Out.Position.end(), {x, y, z});
            Out.Color.insert(Out.Color.end(), C, C + 3);
            Out.Normal.insert(Out.Normal.end(), N, N + 3);
        }
    };
    TModeArrays arrays{};
    TExpander expander{arrays};
    DrawReliefWith(expander, mode, field, FrameCenter(field));
    if (mode == TDrawMode::Wireframe || mode == TDrawMode::Colored)
        std::vector<GLfloat>().swap(arrays.Normal);
    if (mode == TDrawMode::Lit)
        std::vector<GLfloat>().swap(arrays.Color);
    return arrays;
}

void BM_FrameArrays(benchmark::State &state) {
    const THeightField &field = Field(static_cast<int>(state.range(0)));
    std::array<TModeArrays, 4> modes;
    for (int i = 1; i <= 4; ++i)
        modes[i - 1] = ExpandMode(PaneMode(i), field);
    TPanes &panes = Panes();
    for (auto _ : state) {
        for (int i = 1; i <= 4; ++i) {
            TPaneBinding &pane = *panes.Bindings[i - 1];
            const TModeArrays &a = modes[i - 1];
            pane.MakeCurrent();
            SetupPaneView(pane.PixelWidth(), pane.PixelHeight(), Camera);
            const TDrawMode mode = PaneMode(i);
            if (mode == TDrawMode::Wireframe) {
                glDisable(GL_LIGHTING);
                glDisable(GL_LIGHT0);
            } else if (mode != TDrawMode::Colored) {
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT0);
            }
            if (mode == TDrawMode::LitColored)
                glEnable(GL_COLOR_MATERIAL);
            glColor3f(1, 1, 1);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, a.Position.data());
            if (!a.Color.empty()) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(3, GL_FLOAT, 0, a.Color.data());
            }
            if (!a.Normal.empty()) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, a.Normal.data());
            }
            glDrawArrays(a.Primitive, 0, static_cast<GLsizei>(a.Position.size() / 3));
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            if (mode == TDrawMode::LitColored || mode == TDrawMode::Colored)
                glDisable(GL_COLOR_MATERIAL);
            pane.SwapBuffers();
        }
        panes.Finish();
    }
    SetCells(state, field);
}

// Takes every value as a real GL entry point would, in a register, and does nothing with it.
struct TNoGl {
    static void Keep(GLfloat v) { asm volatile("" : : "x"(v)); }
    void Begin(GLenum) {}
    void End() {}
    void Enable(GLenum) {}
    void Disable(GLenum) {}
    void Color3f(GLfloat r, GLfloat g, GLfloat b) { Keep(r), Keep(g), Keep(b); }
    void Normal3f(GLfloat x, GLfloat y, GLfloat z) { Keep(x), Keep(y), Keep(z); }
    void Vertex3f(GLfloat x, GLfloat y, GLfloat z) { Keep(x), Keep(y), Keep(z); }
};

void Traversal(const THeightField &field, const TFrameCenter &center) {
    TNoGl gl;
    for (int i = 1; i <= 4; ++i)
        DrawReliefWith(gl, PaneMode(i), field, center);
}

void BM_FrameTraversal(benchmark::State &state) {
    const THeightField &field = Field(static_cast<int>(state.range(0)));
    const TFrameCenter center = FrameCenter(field);
    for (auto _ : state)
        Traversal(field, center);
    SetCells(state, field);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs one of the three kinds, 0 the program's frame, 1 the floor, 2 the traversal; its time in
// milliseconds.
double TimedKind(int which, TPanes &panes, THeightField &field, const TFlat &flat,
                 const TFrameCenter &center, bool &failed) {
    const auto start = std::chrono::steady_clock::now();
    if (which == 0)
        ProgramFrame(panes, field, failed);
    else if (which == 1)
        FloorFrame(panes, flat);
    else
        Traversal(field, center);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Frame, floor and traversal one after another in every iteration, each timed on its own, the
// order turning from one iteration to the next. On a machine whose speed drifts (a shared
// virtual machine) the three of an iteration run under the same conditions, so the medians of
// the per-iteration ratios are far steadier than ratios of separate runs.
void BM_FramePaired(benchmark::State &state) {
    THeightField field = Field(static_cast<int>(state.range(0)));
    const TFlat flat(field);
    const TFrameCenter center = FrameCenter(field);
    TPanes &panes = Panes();
    bool failed = false;
    std::vector<double> frame, floor, traversal, frameToFloor, traversalToFrame;
    int turn = 0;
    for (auto _ : state) {
        double ms[3];
        for (int k = 0; k < 3; ++k) {
            const int which = (k + turn) % 3;
            ms[which] = TimedKind(which, panes, field, flat, center, failed);
        }
        turn = (turn + 1) % 3;
        frame.push_back(ms[0]);
        floor.push_back(ms[1]);
        traversal.push_back(ms[2]);
        frameToFloor.push_back(ms[0] / ms[1]);
        traversalToFrame.push_back(ms[2] / ms[0]);
    }
    if (failed)
        state.SkipWithError("drawing failed");
    state.counters["frame_ms"] = Median(frame);
    state.counters["floor_ms"] = Median(floor);
    state.counters["traversal_ms"] = Median(traversal);
    state.counters["frame_per_floor"] = Median(frameToFloor);
    state.counters["traversal_per_frame"] = Median(traversalToFrame);
}

// Program frames, floor frames and traversals in a fixed pseudo-random order, each timed on its
// own, with the median of each kind by the kind that ran just before it: whether a frame leaves
// anything behind (caches, driver state) that makes the next one slower. Counters are named
// <kind>_after_<kind>, P the program's frame, F the floor, T the traversal.
void BM_FrameOrder(benchmark::State &state) {
    THeightField field = Field(static_cast<int>(state.range(0)));
    const TFlat flat(field);
    const TFrameCenter center = FrameCenter(field);
    TPanes &panes = Panes();
    bool failed = false;
    std::uint32_t seed = 12345;
    int previous = 2;
    std::map<std::pair<int, int>, std::vector<double>> ms;
    for (auto _ : state) {
        seed = seed * 1664525 + 1013904223;
        const int which = static_cast<int>((seed >> 16) % 3);
        ms[{which, previous}].push_back(TimedKind(which, panes, field, flat, center, failed));
        previous = which;
    }
    if (failed)
        state.SkipWithError("drawing failed");
    const char kind[] = "PFT";
    for (const auto &[key, values] : ms)
        state.counters[std::string(1, kind[key.first]) + "_after_" + kind[key.second]] =
            Median(values);
}

#define FRAME_BENCH(name)                                                                          \
    BENCHMARK(name)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()

FRAME_BENCH(BM_Frame);
FRAME_BENCH(BM_FrameImmediateFloor);
FRAME_BENCH(BM_FrameArrays);
FRAME_BENCH(BM_FrameTraversal);
BENCHMARK(BM_FramePaired)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FrameOrder)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(180)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
