#include "Snapshot.h"

#include "EglPaneContext.h"
#include "FrameCycle.h"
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

// The picture's record, the decoded picture freed once it is built; the load's message, if any.
std::optional<QString> LoadRecord(const QString &picture, THeightField &field) {
    TBitmap bitmap;
    return LoadPictureFile(picture, bitmap, field);
}

} // namespace

TSnapshotResult DrawingFailed() {
    return {1, DrawErrorText()};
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
        THeightField field;
        if (const std::optional<QString> loadError = LoadRecord(options.Picture, field))
            return {1, *loadError};
        return ExportMesh(field, options);
    }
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
    const std::optional<QString> loadError = LoadRecord(options.Picture, field);
    if (starter.joinable())
        starter.join();
    if (loadError)
        return {1, *loadError};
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
