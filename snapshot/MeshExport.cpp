/*
 * Exports a height field as a mesh file: builds the surface, reduces it if a largest error is
 * given, and passes it to the writer the options choose. Failures come back as text or a runtime
 * error, and both become the snapshot's result.
 */
#include "MeshExport.h"

#include "MeshWriter.h"

#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace dizerivuz {

QString WriteMesh(const THeightField &field, const TSnapshotOptions &options, TOutputFile &output,
                  THeightField *release) {
    const TReliefSurface surface(field, options.Millimetres, options.Solid,
                                 options.Camera.HeightScale);
    std::optional<TReducedMesh> reduced;
    if (options.MaxError && !surface.Empty()) {
        try {
            reduced = ReduceSurface(surface, *options.MaxError);
        } catch (const std::length_error &e) {
            // A std::length_error is a logic_error, which ExportMesh's catch would miss.
            return QString::fromStdString(e.what());
        }
    }
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshContent mesh{surface, options.Solid ? TMeshShape::Solid : TMeshShape::Surface,
                            reduced ? &*reduced : nullptr};
    std::jthread releaser; // joined however the write ends
    const QString failure = output.Write([&](QIODevice &device) {
        const QString written = write(device, mesh);
        // Only now has the writer finished with the grids. Freeing them on another thread lets
        // output.Write carry on meanwhile.
        if (release) {
            try {
                releaser = std::jthread([release] { ReleaseGrids(*release); });
            } catch (const std::system_error &) {
                // Freed with the rest, then.
            }
        }
        return written;
    });
    // The caller reads the field's dimensions next, so the freeing must be over.
    if (releaser.joinable())
        releaser.join();
    return failure;
}

TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output, THeightField *release) {
    QString failure;
    try {
        failure = WriteMesh(field, options, output, release);
    } catch (const std::runtime_error &) {
        return DrawingFailed();
    }
    // Freeing keeps the dimensions, which is all the result needs.
    return OutputWritten(field, options, failure);
}

} // namespace dizerivuz
