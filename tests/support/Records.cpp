/*
 * Compares two height-field records bit for bit and reduces one to a digest, both working on the
 * stored bytes of the values and not on their numeric equality. The comparison goes from the
 * outside in: dimensions, then column counts, then column lengths, then values, so that nothing is
 * indexed before its size is known to match. The digest feeds the same parts to one running hash
 * in a fixed order, and changing that order changes every digest.
 */
#include "Records.h"

#include <QCryptographicHash>

#include <cstdio>
#include <cstring>

namespace dizerivuz {

namespace {

std::string Place(std::size_t x, std::size_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace

// 21 significant digits are enough to tell apart any two neighbouring values of a 64-bit mantissa,
// so two values that differ in their last bit also print differently.
std::string Str(Extended v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", v);
    return text;
}

// Comparing bytes makes a NaN match a NaN of the same bits, which == would refuse. Stopping at
// ExtendedBytes keeps leftover padding from making equal values differ.
bool Same(Extended a, Extended b) {
    return std::memcmp(&a, &b, ExtendedBytes) == 0;
}

bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::optional<std::string> RecordDifference(const THeightField &got, const THeightField &want) {
    if (got.GridWidth != want.GridWidth || got.GridHeight != want.GridHeight)
        return "dimensions " + std::to_string(got.GridWidth) + "x" +
               std::to_string(got.GridHeight) + ", not " + std::to_string(want.GridWidth) + "x" +
               std::to_string(want.GridHeight);
    // The loop below takes its column range from want.Heights and uses it on all six grids, so
    // unequal column counts must return here.
    if (got.Heights.size() != want.Heights.size() || got.Normals.size() != want.Normals.size() ||
        got.Colors.size() != want.Colors.size())
        return "grids of " + std::to_string(got.Heights.size()) + ", " +
               std::to_string(got.Normals.size()) + " and " + std::to_string(got.Colors.size()) +
               " columns, not " + std::to_string(want.Heights.size()) + ", " +
               std::to_string(want.Normals.size()) + " and " + std::to_string(want.Colors.size());
    std::string differences;
    int shown = 0;
    // Counts every difference but keeps the text of the first five, so a wholly different record
    // still gives a short message.
    const auto differ = [&](const std::string &what) {
        if (shown++ < 5)
            differences += (differences.empty() ? "" : "; ") + what;
    };
    for (std::size_t x = 0; x < want.Heights.size(); ++x) {
        const auto &gh = got.Heights[x], &wh = want.Heights[x];
        const auto &gn = got.Normals[x], &wn = want.Normals[x];
        const auto &gc = got.Colors[x], &wc = want.Colors[x];
        if (gh.size() != wh.size() || gn.size() != wn.size() || gc.size() != wc.size()) {
            differ("column " + std::to_string(x) + " of another length");
            // Skips the values of this column, since the row loops would read past the end of a
            // shorter one.
            continue;
        }
        for (std::size_t y = 0; y < wh.size(); ++y)
            if (!Same(gh[y], wh[y]))
                differ("height at " + Place(x, y) + " " + Str(gh[y]) + ", not " + Str(wh[y]));
        for (std::size_t y = 0; y < wn.size(); ++y)
            for (int c = 1; c <= 3; ++c)
                if (!Same(gn[y][c], wn[y][c]))
                    differ("normal at " + Place(x, y) + " component " + std::to_string(c) + " " +
                           Str(gn[y][c]) + ", not " + Str(wn[y][c]));
        for (std::size_t y = 0; y < wc.size(); ++y)
            if (!Same(gc[y].R, wc[y].R) || !Same(gc[y].G, wc[y].G) ||
                !Same(gc[y].B, wc[y].B))
                differ("colour at " + Place(x, y));
    }
    if (shown == 0)
        return std::nullopt;
    // With 8 differences, five are spelled out and "; and 3 more" follows.
    if (shown > 5)
        differences += "; and " + std::to_string(shown - 5) + " more";
    return differences;
}

QByteArray RecordDigest(const THeightField &field) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](const void *bytes, std::size_t count) {
        hash.addData(
            QByteArrayView(static_cast<const char *>(bytes), static_cast<qsizetype>(count)));
    };
    add(&field.GridWidth, sizeof field.GridWidth);
    add(&field.GridHeight, sizeof field.GridHeight);
    // Each grid's shape too: a record whose columns are longer than its dimensions differs.
    for (const std::size_t columns :
         {field.Heights.size(), field.Normals.size(), field.Colors.size()})
        add(&columns, sizeof columns);
    for (std::size_t x = 0; x < field.Heights.size(); ++x) {
        const std::size_t rows = field.Heights[x].size();
        // The length goes in ahead of the values, so the same values split differently between
        // columns give another digest.
        add(&rows, sizeof rows);
        for (const Extended &h : field.Heights[x])
            add(&h, ExtendedBytes);
    }
    for (const auto &column : field.Normals) {
        const std::size_t rows = column.size();
        add(&rows, sizeof rows);
        for (const TNormal &n : column)
            for (const Extended &c : n.Items)
                add(&c, ExtendedBytes);
    }
    for (const auto &column : field.Colors) {
        const std::size_t rows = column.size();
        add(&rows, sizeof rows);
        for (const TVertexColor &c : column) {
            // The channels are added one at a time, so only their own bytes count, whatever the
            // layout of the struct.
            add(&c.R, sizeof c.R);
            add(&c.G, sizeof c.G);
            add(&c.B, sizeof c.B);
        }
    }
    return hash.result().toHex();
}

} // namespace dizerivuz
