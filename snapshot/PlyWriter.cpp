#include "MeshParts.h"

#include <limits>

namespace dizerivuz {

namespace {

// x y z nx ny nz as floats, red green blue as bytes.
char *PutPoint(char *to, const TSurfacePoint &p) {
    to = mesh::PutFloats(to, p.Position);
    to = mesh::PutFloats(to, p.Normal);
    std::memcpy(to, p.Color, 3);
    return to + 3;
}

// The count, then three indices.
char *PutTriangle(char *to, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    *to++ = 3;
    for (std::uint64_t index : {a, b, c})
        to = mesh::PutU32(to, static_cast<std::uint32_t>(index));
    return to;
}

constexpr mesh::TIndexedFormat Ply{6 * 4 + 3, 1 + 3 * 4, PutPoint, PutTriangle};

} // namespace

QString WritePly(QIODevice &device, const TMeshContent &mesh) {
    const mesh::TMeshCounts counts = mesh::CountMesh(mesh);
    if (counts.Points > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return QStringLiteral("too many points for the indices of a PLY file");

    mesh::TSink sink(device);
    const QByteArray header = QStringLiteral("ply\n"
                                             "format binary_little_endian 1.0\n"
                                             "comment %1\n"
                                             "element vertex %2\n"
                                             "property float x\n"
                                             "property float y\n"
                                             "property float z\n"
                                             "property float nx\n"
                                             "property float ny\n"
                                             "property float nz\n"
                                             "property uchar red\n"
                                             "property uchar green\n"
                                             "property uchar blue\n"
                                             "element face %3\n"
                                             "property list uchar int vertex_indices\n"
                                             "end_header\n")
                                  .arg(mesh::MeshTitle(counts))
                                  .arg(counts.Points)
                                  .arg(counts.Triangles)
                                  .toLatin1();
    sink.Put(header.constData(), static_cast<std::size_t>(header.size()));
    mesh::WriteIndexed(sink, mesh, Ply);
    return sink.Finish();
}

} // namespace dizerivuz
