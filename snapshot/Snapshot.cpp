#include "Snapshot.h"

#include "EglPaneContext.h"
#include "FrameCycle.h"
#include "GraphicsMemory.h"
#include "HeadlessFrame.h"
#include "Loader.h"
#include "MeshExport.h"
#include "OutputFile.h"
#include "PngWriter.h"
#include "Texts.h"

#include <exception>
#include <optional>
#include <thread>

namespace dizerivuz {

namespace {

QString Program() {
    return QString::fromLatin1(SnapshotProgram);
}

TSnapshotResult NoContext(const TEglError &e) {
    return {1, Program() + QStringLiteral(": no headless OpenGL context: ") +
                   QString::fromStdString(e.what())};
}

TSnapshotResult DrawOnDisplay(const TEglDisplay &display, THeightField &field,
                              const TSnapshotOptions &options) {
    QImage picture;
    bool drawFailed = false;
    try {
        picture = RenderSnapshot(display, field, options.Width, options.Height, options.Camera,
                                 options.Pane, drawFailed);
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    if (drawFailed)
        return DrawingFailed();
    const QString failure = WriteOutputFile(
        options.Output, [&picture](QIODevice &device) { return WritePng(device, picture); });
    return OutputWritten(field, options, failure);
}

// Loads the picture's record, keeping room for what the graphics stack needs, the decoded
// picture freed once the record is built; the failure to report, if any.
std::optional<TSnapshotResult> LoadRecord(const QString &picture, THeightField &field,
                                          const TGraphicsNeed &graphics) {
    TBitmap bitmap;
    TLoadPolicy policy;
    policy.Graphics = graphics;
    policy.ReadsStreams = true;
    if (const std::optional<TLoadFailure> failure =
            LoadPictureFile(picture, bitmap, field, SystemMemoryRoom, policy))
        return TSnapshotResult{1, Program() + QStringLiteral(": ") + failure->Text +
                                      QLatin1Char('\n') + Program() + QStringLiteral(": ") +
                                      failure->Reason};
    return std::nullopt;
}

} // namespace

TSnapshotResult DrawingFailed() {
    return {1, Program() + QStringLiteral(": ") + DrawErrorText()};
}

TSnapshotResult OutputWritten(const THeightField &field, const TSnapshotOptions &options,
                              const QString &writeFailure) {
    if (!writeFailure.isEmpty())
        return {1, Program() + QStringLiteral(": cannot write ") + options.Output +
                       QStringLiteral(": ") + writeFailure};
    if (!DrawsRelief(field))
        return {0, QStringLiteral("%1: %2 is %3x%4 pixels, below %5x%5: nothing was drawn")
                       .arg(Program(), options.Picture)
                       .arg(field.GridWidth)
                       .arg(field.GridHeight)
                       .arg(MinDrawnSide)};
    return {};
}

TSnapshotResult DrawSnapshot(THeightField &field, const TSnapshotOptions &options) {
    std::optional<TEglDisplay> display;
    try {
        display.emplace();
    } catch (const TEglError &e) {
        return NoContext(e);
    }
    return DrawOnDisplay(*display, field, options);
}

TSnapshotResult RunSnapshot(const TSnapshotOptions &options) {
    if (options.Mesh) {
        // No graphics stack: nothing to keep room for.
        THeightField field;
        if (const std::optional<TSnapshotResult> failed = LoadRecord(options.Picture, field, {}))
            return *failed;
        return ExportMesh(field, options);
    }
    // Under a memory limit the driver gets the threads that fit, or is not started at all.
    const std::uint64_t picturePixels = std::uint64_t(options.Width) * options.Height;
    // The one pane asked for, or two of the four at a time.
    const std::uint64_t panePixels = options.Pane != 0
                                         ? picturePixels
                                         : 2 * std::uint64_t(options.Width - options.Width / 2) *
                                               (options.Height - options.Height / 2);
    const auto graphicsNeed = [&](int threads) {
        return SnapshotGraphicsNeed(threads, panePixels, picturePixels);
    };
    const TGraphicsPlan plan = PlanGraphicsStack(graphicsNeed, SystemMemoryRoom(), DriverThreads());
    if (plan.Refusal)
        return {1, Program() + QStringLiteral(": cannot draw: ") +
                       QString::fromStdString(*plan.Refusal)};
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
    const std::optional<TSnapshotResult> loadFailed =
        LoadRecord(options.Picture, field, graphicsNeed(plan.Threads));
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
    return DrawOnDisplay(*display, field, options);
}

} // namespace dizerivuz
