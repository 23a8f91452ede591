#include "Snapshot.h"

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "GraphicsMemory.h"
#include "HeadlessFrame.h"
#include "Loader.h"
#include "MeshExport.h"
#include "ModelSpace.h"
#include "Parallel.h"
#include "PngWriter.h"
#include "Terminal.h"
#include "Texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

namespace dizerivuz {

namespace {

TSnapshotResult NoContext(const TEglError &e) {
    return {1, ProgramLines(QStringLiteral("no headless OpenGL context: ") +
                            QString::fromStdString(e.what()))};
}

// The least distance that shows the whole box in every pane written.
int FittedDistance(const TModelBox &box, const TSnapshotOptions &options) {
    if (options.Pane != 0)
        return FitDistance(box, options.Camera, options.Width, options.Height, FitMargin);
    std::array<TPaneSize, 4> panes;
    const std::array<TTile, 4> tiles = PaneTiles(options.Width, options.Height);
    std::transform(tiles.begin(), tiles.end(), panes.begin(), [](const TTile &tile) {
        return TPaneSize{tile.Width, tile.Height};
    });
    return FitDistance(box, options.Camera, panes, FitMargin);
}

// The camera to draw with: --fit's distance chosen for the relief; the notice that part of it
// lies past the far plane and is cut off, if it does.
TCamera ChooseCamera(const THeightField &field, const TSnapshotOptions &options, QString &notice) {
    TCamera camera = options.Camera;
    if (!DrawsRelief(field) || !GridsCover(field))
        return camera;
    const TModelBox box = DrawnBox(field);
    if (options.Fit)
        camera.Distance = FittedDistance(box, options);
    const double farthest = FarthestDepth(box, camera);
    if (farthest > camera.Far)
        notice = ProgramLines(QStringLiteral("at distance %1 the relief reaches %2 units from "
                                             "the eye, past the far plane at %3: the part "
                                             "beyond it is not drawn")
                                  .arg(camera.Distance)
                                  .arg(std::ceil(farthest))
                                  .arg(camera.Far));
    return camera;
}

// What the graphics stack needs for this snapshot with the driver's threads and `contexts` panes
// drawn at once.
TGraphicsNeed GraphicsNeed(const TSnapshotOptions &options, int threads, int contexts) {
    const std::uint64_t picturePixels = std::uint64_t(options.Width) * options.Height;
    // The one pane asked for, or the largest of the four.
    const TTile largest = PaneTiles(options.Width, options.Height)[3];
    const std::uint64_t panePixels =
        options.Pane != 0 ? picturePixels : std::uint64_t(largest.Width) * largest.Height;
    return SnapshotGraphicsNeed(threads, contexts, panePixels, picturePixels);
}

// The panes to draw at once, with the record loaded: one for a pane alone; for a whole frame one
// per processor up to all four, as many as the memory left allows, counting what the stack has
// taken since it began at start (when known) once. More threads than processors only cost
// memory: each pane's drawing is one thread's work.
int PanesAtOnce(const TSnapshotOptions &options, const THeightField &field, int threads,
                const std::optional<TMemoryUse> &start) {
    if (options.Pane != 0)
        return 1;
    TMemoryClaim claim;
    claim.Kept = GridBytes(field.GridWidth, field.GridHeight);
    claim.Graphics.Start = start;
    return ContextsThatFit([&](int contexts) { return GraphicsNeed(options, threads, contexts); },
                           claim, SystemMemoryRoom(),
                           std::min(MostPanesAtOnce, UsableProcessors()));
}

TSnapshotResult DrawOnDisplay(const TEglDisplay &display, THeightField &field,
                              const TSnapshotOptions &options, TOutputFile &output, int panes) {
    QString notice;
    const TCamera camera = ChooseCamera(field, options, notice);
    QImage picture;
    bool drawFailed = false;
    try {
        picture = RenderSnapshot(display, field, options.Width, options.Height, camera,
                                 options.Pane, drawFailed, panes);
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    if (drawFailed)
        return DrawingFailed();
    const QString failure =
        output.Write([&picture](QIODevice &device) { return WritePng(device, picture); });
    TSnapshotResult result = OutputWritten(field, options, failure);
    if (result.ExitCode == 0)
        result.Message += notice;
    return result;
}

// Loads the picture's record, keeping room for what the graphics stack needs, the decoded
// picture freed once the record is built; the failure to report, if any.
std::optional<TSnapshotResult> LoadRecord(const QString &picture, THeightField &field,
                                          const TGraphicsReserve &graphics) {
    TBitmap bitmap;
    TLoadPolicy policy;
    policy.Graphics = graphics;
    policy.ReadsStreams = true;
    if (const std::optional<TLoadFailure> failure =
            LoadPictureFile(picture, bitmap, field, SystemMemoryRoom, policy))
        return TSnapshotResult{1,
                               ProgramLines(failure->Text + QLatin1Char('\n') + failure->Reason)};
    return std::nullopt;
}

} // namespace

QString ProgramLines(const QString &text) {
    return ProgramLines(SnapshotProgram, text);
}

TSnapshotResult DrawingFailed() {
    return {1, ProgramLines(DrawErrorText())};
}

TSnapshotResult CannotWrite(const TSnapshotOptions &options, const QString &reason) {
    return {1, ProgramLines(QStringLiteral("cannot write %1: %2").arg(options.Output, reason))};
}

TSnapshotResult OutputWritten(const THeightField &field, const TSnapshotOptions &options,
                              const QString &writeFailure) {
    if (!writeFailure.isEmpty())
        return CannotWrite(options, writeFailure);
    if (!DrawsRelief(field))
        return {0, ProgramLines(QStringLiteral("%1 is %2x%3 pixels, below %4x%4: nothing was drawn")
                                    .arg(options.Picture)
                                    .arg(field.GridWidth)
                                    .arg(field.GridHeight)
                                    .arg(MinDrawnSide))};
    return {};
}

TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options) {
    TOutputFile output;
    if (const QString failed = output.Open(options.Output, PictureIdentity(options.Picture));
        !failed.isEmpty())
        return CannotWrite(options, failed);
    std::optional<TEglDisplay> display;
    try {
        display.emplace();
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    return DrawOnDisplay(*display, field, options, output,
                         PanesAtOnce(options, field, DriverThreads(), std::nullopt));
}

TSnapshotResult RunSnapshot(const TSnapshotOptions &options) {
    // Before anything is loaded: an output that cannot be written, or that is the picture itself,
    // is refused at once.
    TOutputFile output;
    if (const QString failed = output.Open(options.Output, PictureIdentity(options.Picture));
        !failed.isEmpty())
        return CannotWrite(options, failed);
    if (options.Mesh) {
        // No graphics stack: nothing to keep room for.
        THeightField field;
        if (const std::optional<TSnapshotResult> failed = LoadRecord(options.Picture, field, {}))
            return *failed;
        return ExportMesh(field, options, output, &field);
    }
    // Under a memory limit the driver gets the threads that fit, or is not started at all. The
    // load keeps room for one pane at a time; more are drawn at once as the memory left allows.
    const auto graphicsNeed = [&](int threads) { return GraphicsNeed(options, threads, 1); };
    const TMemoryRoom room = SystemMemoryRoom();
    const TGraphicsPlan plan = PlanGraphicsStack(graphicsNeed, room, DriverThreads());
    if (plan.Refusal)
        return {1, ProgramLines(QStringLiteral("cannot draw: ") +
                                QString::fromStdString(*plan.Refusal))};
    ApplyGraphicsPlan(plan);

    // Loading Mesa's drivers and LLVM takes about as long as loading a small picture: both at
    // once.
    std::optional<TEglDisplay> display;
    std::exception_ptr displayError;
    const auto startDisplay = [&] {
        try {
            display.emplace();
        } catch (...) {
            displayError = std::current_exception();
        }
    };
    // Without a thread of its own, the display starts after the load.
    std::thread starter = EglThread(startDisplay);
    THeightField field;
    // What the display takes while the picture loads is its own, counted once.
    const std::optional<TSnapshotResult> loadFailed =
        LoadRecord(options.Picture, field, {graphicsNeed(plan.Threads), room.InUse});
    if (starter.joinable())
        starter.join();
    if (loadFailed)
        return *loadFailed;
    if (!display && !displayError)
        startDisplay();
    if (displayError) {
        try {
            std::rethrow_exception(displayError);
        } catch (const TEglError &e) {
            return NoContext(e);
        }
    }
    return DrawOnDisplay(*display, field, options, output,
                         PanesAtOnce(options, field, plan.Threads, room.InUse));
}

} // namespace dizerivuz
