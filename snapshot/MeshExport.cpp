#include "MeshExport.h"

#include "MeshWriter.h"

#include <stdexcept>

namespace dizerivuz {

QString WriteMesh(const THeightField &field, const TSnapshotOptions &options, TOutputFile &output) {
    const TReliefSurface surface(field, options.Camera.HeightScale);
    const TMeshWriter write = MeshWriterFor(*options.Mesh);
    const TMeshShape shape = options.Solid ? TMeshShape::Solid : TMeshShape::Surface;
    return output.Write([&](QIODevice &device) { return write(device, surface, shape); });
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
