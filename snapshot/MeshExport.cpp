#include "MeshExport.h"

#include "MeshWriter.h"

#include <optional>
#include <stdexcept>

namespace dizerivuz {

TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output) {
    std::optional<TReliefSurface> surface;
    try {
        surface.emplace(field, options.Millimetres, options.Solid);
    } catch (const std::runtime_error &) {
        return DrawingFailed();
    }
    std::optional<TReducedMesh> reduced;
    if (options.MaxError && !surface->Empty()) {
        try {
            reduced = ReduceSurface(*surface, *options.MaxError);
        } catch (const std::length_error &e) {
            return CannotWrite(options, QString::fromStdString(e.what()));
        }
    }
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshContent mesh{*surface, options.Solid ? TMeshShape::Solid : TMeshShape::Surface,
                            reduced ? &*reduced : nullptr};
    const QString failure = output.Write([&](QIODevice &device) { return write(device, mesh); });
    return OutputWritten(field, options, failure);
}

} // namespace dizerivuz
