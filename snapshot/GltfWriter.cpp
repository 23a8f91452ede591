/*
 * Writes a relief mesh as glTF 2.0, either as a binary GLB or as JSON with its buffer embedded in
 * base64. Both writers count the mesh, turn away one too large for 32-bit indices before writing a
 * byte, and get the JSON with its last buffer object still open, which each closes in its own way.
 * The points and triangles then stream through a sink in the layout of the format record. The JSON
 * states that same layout as offsets, strides and lengths, so the two must change together.
 */
#include "MeshParts.h"

#include "Version.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace dizerivuz {

namespace {

// A point: position and unit normal as floats, the colour as three 16-bit linear components and
// two bytes that keep every point on a 4-byte boundary.
constexpr std::size_t PointBytes = 12 + 12 + 8;
// Three 32-bit indices, which the index accessor declares as component type 5125.
constexpr std::size_t TriangleBytes = 12;

// glTF's colours are linear; the picture's bytes are sRGB. Sixteen bits keep the darks apart.
const std::array<std::uint16_t, 256> LinearComponents = [] {
    // Byte 1 becomes 20 and byte 2 becomes 40, where eight linear bits would round both to 0; byte
    // 128 becomes 14146.
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const double s = b / 255.0;
        const double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        table[static_cast<std::size_t>(b)] =
            static_cast<std::uint16_t>(std::lround(linear * 65535));
    }
    return table;
}();

// Low byte first, as glTF buffers are little-endian on every machine. Like the other Put functions
// here, it returns the place behind what it wrote, so that calls chain.
char *PutU16(char *to, std::uint16_t value) {
    to[0] = static_cast<char>(value & 0xff);
    to[1] = static_cast<char>(value >> 8);
    return to + 2;
}

// Fills exactly PointBytes: position at 0, normal at 12, colour at 24 and two zero bytes at 30.
// The accessors' byteOffset values repeat these places.
char *PutPoint(char *to, const TSurfacePoint &p) {
    to = mesh::PutFloats(to, p.Position);
    // The record's normals need not be of unit length; glTF's must be.
    const double n[3] = {p.Normal[0], p.Normal[1], p.Normal[2]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Stays as it is when the length is zero, infinite or NaN (which fails the > 0 test), so that
    // a unit vector is written even then.
    float unit[3] = {0, 1, 0};
    if (length > 0 && std::isfinite(length))
        for (int k = 0; k < 3; ++k)
            unit[k] = static_cast<float>(n[k] / length);
    to = mesh::PutFloats(to, unit);
    for (std::uint8_t b : p.Color)
        to = PutU16(to, LinearComponents[b]);
    return PutU16(to, 0);
}

// The narrowing loses nothing: TooLarge has already refused any mesh with more points than 32 bits
// can count.
char *PutTriangle(char *to, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    for (std::uint64_t index : {a, b, c})
        to = mesh::PutU32(to, static_cast<std::uint32_t>(index));
    return to;
}

constexpr mesh::TIndexedFormat Gltf{PointBytes, TriangleBytes, PutPoint, PutTriangle, true};

// A float as the shortest decimal that reads back as the same double, so that a reader in either
// precision gets exactly the value in the buffer.
QString Number(float value) {
    // The longest shortest-form double takes 24 characters, so to_chars cannot run out of room and
    // its error code is not looked at. 0.1f comes out as 0.10000000149011612.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
    return QString::fromLatin1(text, end - text);
}

// The least and largest position of every point written, as the accessor must give them.
struct TBounds {
    float Low[3], High[3];
};

// Needs a surface that is not empty, or the starting infinities would remain and reach the JSON,
// which has no way to write them; Document returns before calling it for an empty one.
TBounds PositionBounds(const TMeshContent &mesh) {
    const TReliefSurface &surface = mesh.Surface;
    TBounds bounds;
    std::fill_n(bounds.Low, 3, std::numeric_limits<float>::infinity());
    std::fill_n(bounds.High, 3, -std::numeric_limits<float>::infinity());
    const auto take = [&](const TSurfacePoint &p) {
        for (int k = 0; k < 3; ++k) {
            bounds.Low[k] = std::min(bounds.Low[k], p.Position[k]);
            bounds.High[k] = std::max(bounds.High[k], p.Position[k]);
        }
    };
    // A reduced mesh is measured by its kept points alone, as a dropped point could widen the
    // bounds beyond what the buffer holds.
    if (mesh.Reduced) {
        for (const TGridPoint &p : mesh.Reduced->Points)
            take(surface.ReadPoint(p.Column, p.Row));
    } else {
        // One column's buffer is used again for each column, so the whole grid is never held as
        // points.
        std::vector<TSurfacePoint> column(static_cast<std::size_t>(surface.Rows()));
        for (int c = 0; c < surface.Columns(); ++c) {
            surface.ReadColumnPositions(c, column.data());
            for (const TSurfacePoint &p : column)
                take(p);
        }
    }
    if (mesh.Shape == TMeshShape::Solid) {
        // The base lies below every point, at the level the ring finds from the same lowest.
        const int up = surface.UpAxis();
        bounds.Low[up] = surface.BaseLevel(mesh.Reduced ? mesh.Reduced->Lowest : bounds.Low[up]);
    }
    return bounds;
}

QString Triple(const float (&values)[3]) {
    return QStringLiteral("[%1,%2,%3]")
        .arg(Number(values[0]), Number(values[1]), Number(values[2]));
}

// The JSON up to the buffer's place, and the buffer's byte length. In millimetres the node turns
// the Z-up positions to glTF's Y up and scales them to metres.
struct TDocument {
    // Left unclosed: for an empty surface only the root's brace is missing, otherwise the text
    // ends inside the buffer object, where a uri can still follow.
    QByteArray Json;
    // Stays 0 for an empty surface, by which WriteGlb knows to leave out the binary chunk.
    std::uint64_t BufferBytes = 0;
};

TDocument Document(const TMeshContent &mesh, const mesh::TMeshCounts &counts) {
    const QString asset =
        QStringLiteral("\"asset\":{\"version\":\"2.0\",\"generator\":\"Dizerivuz %1\"}")
            .arg(QLatin1String(ProjectVersion));
    TDocument document;
    if (mesh.Surface.Empty()) {
        // An asset alone is a valid glTF document, whereas an accessor must count at least one
        // element.
        document.Json = (QLatin1Char('{') + asset).toUtf8();
        return document;
    }
    const TBounds bounds = PositionBounds(mesh);
    const std::uint64_t pointBytes = counts.Points * PointBytes;
    const std::uint64_t indexBytes = counts.Triangles * TriangleBytes;
    document.BufferBytes = pointBytes + indexBytes;
    // The matrix is listed column by column and takes (x, y, z) to (x, z, -y) / 1000: the point
    // (1000, 2000, 500) in millimetres lands at (1, 0.5, -2) in metres.
    const QString node = mesh.Surface.UpAxis() == 2
                             ? QStringLiteral("{\"mesh\":0,\"matrix\":[0.001,0,0,0,0,0,-0.001,0,"
                                              "0,0.001,0,0,0,0,0,1]}")
                             : QStringLiteral("{\"mesh\":0}");
    // Each arg call fills the lowest numbers still open, so the calls must keep the order of the
    // markers; %4 and %8 stand in several places and are filled together. With 4 points and 2
    // triangles, %4 is 4, %7 is 6, %8 is 128, %10 is 24 and %11 is 152. An open surface is
    // double-sided because it can be seen from behind, a closed solid is not.
    const QString json =
        QStringLiteral(
            "{%1,\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[%2],"
            "\"meshes\":[{\"name\":\"relief\",\"primitives\":[{\"attributes\":{\"POSITION\":0,"
            "\"NORMAL\":1,\"COLOR_0\":2},\"indices\":3,\"material\":0,\"mode\":4}]}],"
            "\"materials\":[{\"pbrMetallicRoughness\":{\"metallicFactor\":0,"
            "\"roughnessFactor\":1},\"doubleSided\":%3}],"
            "\"accessors\":["
            "{\"bufferView\":0,\"byteOffset\":0,\"componentType\":5126,\"count\":%4,"
            "\"type\":\"VEC3\",\"min\":%5,\"max\":%6},"
            "{\"bufferView\":0,\"byteOffset\":12,\"componentType\":5126,\"count\":%4,"
            "\"type\":\"VEC3\"},"
            "{\"bufferView\":0,\"byteOffset\":24,\"componentType\":5123,\"normalized\":true,"
            "\"count\":%4,\"type\":\"VEC3\"},"
            "{\"bufferView\":1,\"byteOffset\":0,\"componentType\":5125,\"count\":%7,"
            "\"type\":\"SCALAR\"}],"
            "\"bufferViews\":["
            "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":%8,\"byteStride\":%9,"
            "\"target\":34962},"
            "{\"buffer\":0,\"byteOffset\":%8,\"byteLength\":%10,\"target\":34963}],"
            "\"buffers\":[{\"byteLength\":%11")
            .arg(asset, node, counts.Solid ? QStringLiteral("false") : QStringLiteral("true"))
            .arg(counts.Points)
            .arg(Triple(bounds.Low), Triple(bounds.High))
            .arg(3 * counts.Triangles)
            .arg(pointBytes)
            .arg(PointBytes)
            .arg(indexBytes)
            .arg(document.BufferBytes);
    document.Json = json.toUtf8();
    return document;
}

// Why the mesh does not fit glTF's 32-bit indices and counts, or an empty string.
QString TooLarge(const mesh::TMeshCounts &counts) {
    // The index accessor counts three per triangle, so 1431655765 triangles are the most that
    // pass.
    if (counts.Points > std::numeric_limits<std::uint32_t>::max() ||
        3 * counts.Triangles > std::numeric_limits<std::uint32_t>::max())
        return QStringLiteral("too many points or triangles for glTF's 32-bit indices");
    return {};
}

// Writes what it is given to another device as base64, three bytes to four characters.
class TBase64Device : public QIODevice {
public:
    // Opened here because QIODevice refuses writes to a closed device. The target is held by
    // reference and must outlive this object.
    explicit TBase64Device(QIODevice &target) : Target(target) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // The last one or two bytes, padded; false when the target refused a write.
    bool Finish() {
        // Base64 pads only at the very end, so this is called once, after the last write.
        if (Carried == 0)
            return true;
        char text[4];
        Encode(Carry, Carried, text);
        return Put(text, 4);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 bytes) override {
        const auto *from = reinterpret_cast<const unsigned char *>(data);
        std::size_t left = static_cast<std::size_t>(bytes);
        // Tops up a group begun by an earlier write. Writes of 4 and then 5 bytes encode 3 and
        // carry 1, then complete that group with 2 and encode the other 3.
        while (Carried > 0 && Carried < 3 && left > 0) {
            Carry[Carried++] = *from++;
            --left;
        }
        // Room for every whole group and one completed carry; what is really used is measured by
        // `to`.
        Text.resize(4 * (left / 3 + 1));
        char *to = Text.data();
        if (Carried == 3) {
            Encode(Carry, 3, to);
            to += 4;
            Carried = 0;
        }
        for (; left >= 3; left -= 3, from += 3, to += 4)
            Encode(from, 3, to);
        // At most two bytes remain, and the carry is empty whenever this loop runs, so Carried is
        // below 3 between writes.
        while (left > 0) {
            Carry[Carried++] = *from++;
            --left;
        }
        // Carried bytes count as written, since a smaller number would look like a short write to
        // the caller.
        return Put(Text.constData(), static_cast<std::size_t>(to - Text.constData())) ? bytes : -1;
    }

private:
    // Joins up to three bytes into 24 bits and cuts them into four 6-bit digits, with '=' for
    // digits that have no input: the single byte 77 gives "TQ==".
    static void Encode(const unsigned char *in, int count, char *out) {
        static constexpr char digits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const unsigned value = (unsigned(in[0]) << 16) | (count > 1 ? unsigned(in[1]) << 8 : 0) |
                               (count > 2 ? unsigned(in[2]) : 0);
        out[0] = digits[(value >> 18) & 63];
        out[1] = digits[(value >> 12) & 63];
        out[2] = count > 1 ? digits[(value >> 6) & 63] : '=';
        out[3] = count > 2 ? digits[value & 63] : '=';
    }
    bool Put(const char *text, std::size_t bytes) {
        const auto size = static_cast<qint64>(bytes);
        if (size == 0 || Target.write(text, size) == size)
            return true;
        // A short write counts as a failure too. The target's reason is copied so that it can be
        // reported from this device.
        setErrorString(Target.errorString());
        return false;
    }

    QIODevice &Target;
    unsigned char Carry[3] = {};
    int Carried = 0;
    QByteArray Text;
};

} // namespace

// Returns an empty string on success, otherwise the reason for the failure.
QString WriteGlb(QIODevice &device, const TMeshContent &mesh) {
    const mesh::TMeshCounts counts = mesh::CountMesh(mesh);
    if (const QString refused = TooLarge(counts); !refused.isEmpty())
        return refused;
    TDocument document = Document(mesh, counts);
    // The buffer gets no uri, which in a GLB means that its bytes are in the binary chunk.
    document.Json += mesh.Surface.Empty() ? "}" : "}]}";
    // Each chunk is padded to 4 bytes, the JSON with spaces.
    while (document.Json.size() % 4 != 0)
        document.Json += ' ';
    const auto jsonBytes = static_cast<std::uint64_t>(document.Json.size());
    // Needs no padding, as points of 32 bytes and triangles of 12 always add up to a multiple of
    // 4.
    const std::uint64_t binBytes = document.BufferBytes;
    // A 12-byte file header, then 8 bytes ahead of each chunk: 1200 bytes of JSON and 152 of
    // buffer make 1380.
    const std::uint64_t total = 12 + 8 + jsonBytes + (binBytes > 0 ? 8 + binBytes : 0);
    if (total > std::numeric_limits<std::uint32_t>::max())
        return QStringLiteral("too large for a GLB file, which holds at most 4 GiB: write .gltf");

    mesh::TSink sink(device);
    char header[12 + 8];
    mesh::PutU32(header, 0x46546C67); // "glTF"
    mesh::PutU32(header + 4, 2);
    mesh::PutU32(header + 8, static_cast<std::uint32_t>(total));
    mesh::PutU32(header + 12, static_cast<std::uint32_t>(jsonBytes));
    mesh::PutU32(header + 16, 0x4E4F534A); // "JSON"
    sink.Put(header, sizeof header);
    sink.Put(document.Json.constData(), static_cast<std::size_t>(jsonBytes));
    if (binBytes > 0) {
        char chunk[8];
        mesh::PutU32(chunk, static_cast<std::uint32_t>(binBytes));
        mesh::PutU32(chunk + 4, 0x004E4942); // "BIN\0"
        sink.Put(chunk, sizeof chunk);
        // Must yield exactly the binBytes announced above.
        mesh::WriteIndexed(sink, mesh, Gltf);
    }
    return sink.Finish();
}

QString WriteGltf(QIODevice &device, const TMeshContent &mesh) {
    const mesh::TMeshCounts counts = mesh::CountMesh(mesh);
    if (const QString refused = TooLarge(counts); !refused.isEmpty())
        return refused;
    const TDocument document = Document(mesh, counts);
    const auto put = [&device](const QByteArray &bytes) {
        return device.write(bytes) == bytes.size();
    };
    if (mesh.Surface.Empty())
        return put(document.Json + "}\n") ? QString() : device.errorString();
    if (!put(document.Json + ",\"uri\":\"data:application/octet-stream;base64,"))
        return device.errorString();
    TBase64Device base64(device);
    mesh::TSink sink(base64);
    mesh::WriteIndexed(sink, mesh, Gltf);
    // The sink finishes first, handing its last bytes to the encoder; only then may the encoder
    // pad its final group.
    if (const QString failed = sink.Finish(); !failed.isEmpty())
        return failed;
    if (!base64.Finish())
        return base64.errorString();
    // Closes the uri string, the buffer object, the buffers array and the root.
    return put("\"}]}\n") ? QString() : device.errorString();
}

} // namespace dizerivuz
