#include "MeshExport.h"

#include "MeshWriter.h"
#include "OutputFile.h"

#include <optional>
#include <stdexcept>

namespace dizerivuz {

TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options) {
    std::optional<TReliefSurface> surface;
    try {
        surface.emplace(field);
    } catch (const std::runtime_error &) {
        return DrawingFailed();
    }
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshShape shape = options.Solid ? TMeshShape::Solid : TMeshShape::Surface;
    const QString failure = WriteOutputFile(
        options.Output, [&](QIODevice &device) { return write(device, *surface, shape); });
    return OutputWritten(field, options, failure);
}

} // namespace dizerivuz
