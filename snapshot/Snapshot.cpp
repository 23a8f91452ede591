#include "Snapshot.h"

#include "EglPaneContext.h"
#include "GraphicsMemory.h"
#include "HeadlessFrame.h"
#include "Loader.h"
#include "PngWriter.h"
#include "Texts.h"

#include <QFileInfo>
#include <QSaveFile>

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
        return {1, Program() + QStringLiteral(": ") + DrawErrorText()};

    // A file is written beside its target and renamed over it, so that a failed write leaves no
    // half picture and an older file of that name stays whole; a device or pipe is written as is.
    const QFileInfo target(options.Output);
    const bool special = target.exists() && !target.isFile();
    QSaveFile saved(options.Output);
    QFile direct(options.Output);
    QFileDevice &file = special ? static_cast<QFileDevice &>(direct) : saved;
    QString reason = file.open(QIODevice::WriteOnly) ? WritePng(file, picture) : file.errorString();
    if (reason.isEmpty() && !(special ? direct.flush() : saved.commit()))
        reason = file.errorString();
    if (!reason.isEmpty())
        return {1, Program() + QStringLiteral(": cannot write ") + options.Output +
                       QStringLiteral(": ") + reason};
    return {};
}

} // namespace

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
    std::optional<TLoadFailure> loadError;
    {
        // The decoded picture is not needed once the record is built.
        TBitmap bitmap;
        TLoadPolicy policy;
        policy.Graphics = graphicsNeed(plan.Threads);
        policy.ReadsStreams = true;
        loadError = LoadPictureFile(options.Picture, bitmap, field, SystemMemoryRoom, policy);
    }
    if (starter.joinable())
        starter.join();
    if (loadError)
        return {1, Program() + QStringLiteral(": ") + loadError->Text + QLatin1Char('\n') +
                       Program() + QStringLiteral(": ") + loadError->Reason};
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
