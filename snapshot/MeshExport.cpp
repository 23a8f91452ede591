/*
 * Builds the drawn surface from a record and passes it to the chosen format's writer inside the
 * output's Write, reporting a surface that cannot be built as a failed drawing.
 */
#include "MeshExport.h"

#include "MeshWriter.h"

#include <optional>
#include <stdexcept>

namespace dizerivuz {

TSnapshotResult ExportMesh(const THeightField &field, const TSnapshotOptions &options,
                           TOutputFile &output) {
    // The optional lets the try cover construction alone.
    std::optional<TReliefSurface> surface;
    try {
        surface.emplace(field);
    } catch (const std::runtime_error &) {
        return DrawingFailed();
    }
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshShape shape = options.Solid ? TMeshShape::Solid : TMeshShape::Surface;
    const QString failure =
        output.Write([&](QIODevice &device) { return write(device, *surface, shape); });
    return OutputWritten(field, options, failure);
}

} // namespace dizerivuz
