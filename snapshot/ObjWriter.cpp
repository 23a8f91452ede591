#include "MeshParts.h"

#include <bit>
#include <charconv>
#include <memory>

namespace dizerivuz {

namespace {

// Room for the longest line: "v " and six numbers, or "vn " and three, or "f " and three index
// pairs, each number at most 24 characters with its separator.
constexpr std::size_t LineBytes = 8 * 24;

// The shortest text that reads back as the same single-precision value. A relief has few
// distinct values (heights are tenths of a mean of three bytes, normals follow from their
// differences, every column and row has one place): each thread keeps the texts of those it met,
// by their bits, so that most numbers are copied rather than formatted again.
class TNumberTexts {
public:
    char *Put(char *to, float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        TEntry &entry = Entries[(bits * 0x9E3779B1u) >> (32 - SlotBits)];
        if (entry.Length == 0 || entry.Bits != bits) {
            entry.Bits = bits;
            entry.Length = static_cast<std::uint8_t>(
                std::to_chars(entry.Text, entry.Text + sizeof entry.Text, value).ptr - entry.Text);
        }
        std::memcpy(to, entry.Text, sizeof entry.Text);
        return to + entry.Length;
    }

private:
    static constexpr int SlotBits = 14;
    struct TEntry {
        std::uint32_t Bits = 0;
        std::uint8_t Length = 0; // 0: empty
        char Text[19];           // the longest shortest float, "-1.17549435e-38", fits
    };
    TEntry Entries[1 << SlotBits];
};

char *PutNumber(char *to, float value) {
    static thread_local std::unique_ptr<TNumberTexts> texts;
    if (!texts)
        texts = std::make_unique<TNumberTexts>();
    return texts->Put(to, value);
}

// Each 8-bit colour component as the value from 0 to 1 that OBJ readers expect, the record's
// own single-precision colour for a loaded picture.
struct TComponentTexts {
    char Text[256][16];
    std::uint8_t Length[256];
    TComponentTexts() {
        for (int b = 0; b < 256; ++b)
            Length[b] = static_cast<std::uint8_t>(
                std::to_chars(Text[b], Text[b] + 16, static_cast<float>(b / 255.0)).ptr - Text[b]);
    }
};
const TComponentTexts Components;

// "v x y z r g b" and "vn nx ny nz".
char *PutPoint(char *to, const TSurfacePoint &p) {
    const TComponentTexts &components = Components;
    *to++ = 'v';
    for (float v : p.Position) {
        *to++ = ' ';
        to = PutNumber(to, v);
    }
    for (std::uint8_t b : p.Color) {
        *to++ = ' ';
        std::memcpy(to, components.Text[b], 16);
        to += components.Length[b];
    }
    std::memcpy(to, "\nvn", 3);
    to += 3;
    for (float v : p.Normal) {
        *to++ = ' ';
        to = PutNumber(to, v);
    }
    *to++ = '\n';
    return to;
}

// Indices count from 1; each corner names its point and the point's normal, which share it.
char *PutTriangle(char *to, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    *to++ = 'f';
    for (std::uint64_t index : {a, b, c}) {
        *to++ = ' ';
        char *start = to;
        to = std::to_chars(to, to + 24, index + 1).ptr;
        const auto digits = static_cast<std::size_t>(to - start);
        *to++ = '/';
        *to++ = '/';
        std::memmove(to, start, digits);
        to += digits;
    }
    *to++ = '\n';
    return to;
}

constexpr mesh::TIndexedFormat Obj{2 * LineBytes, LineBytes, PutPoint, PutTriangle};

} // namespace

QString WriteObj(QIODevice &device, const TMeshContent &mesh) {
    mesh::TSink sink(device);
    const QByteArray header = ("# " + mesh::MeshTitle(mesh::CountMesh(mesh)) +
                               QStringLiteral("\n# v x y z red green blue, vn of the same point\n"))
                                  .toLatin1();
    sink.Put(header.constData(), static_cast<std::size_t>(header.size()));
    mesh::WriteIndexed(sink, mesh, Obj);
    return sink.Finish();
}

} // namespace dizerivuz
