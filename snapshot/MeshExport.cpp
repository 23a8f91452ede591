#include "MeshExport.h"

#include "MeshWriter.h"

#include <optional>
#include <stdexcept>

namespace dizerivuz {

QString WriteMesh(const THeightField &field, const TSnapshotOptions &options, TOutputFile &output) {
    const TReliefSurface surface(field, options.Millimetres, options.Solid,
                                 options.Camera.HeightScale);
    std::optional<TReducedMesh> reduced;
    if (options.MaxError && !surface.Empty()) {
        try {
            reduced = ReduceSurface(surface, *options.MaxError);
        } catch (const std::length_error &e) {
            return QString::fromStdString(e.what());
        }
    }
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshContent mesh{surface, options.Solid ? TMeshShape::Solid : TMeshShape::Surface,
                            reduced ? &*reduced : nullptr};
    return output.Write([&](QIODevice &device) { return write(device, mesh); });
}

TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output) {
    QString failure;
    try {
        failure = WriteMesh(field, options, output);
    } catch (const std::runtime_error &) {
        return DrawingFailed();
    }
    return OutputWritten(field, options, failure);
}

} // namespace dizerivuz
