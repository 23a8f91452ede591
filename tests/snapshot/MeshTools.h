#pragma once

// Reading the snapshot's meshes with programs that are not ours: tests/snapshot/read_mesh.py,
// assimp, ADMesh and the Khronos glTF validator.

#include "ChildProcess.h"
#include "MeshFormat.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace dizerivuz {

inline QString MeshExtension(TMeshFormat format) {
    return QLatin1String(MeshFormatEntry(format).Word);
}

// What a reader that is not ours makes of a mesh file (tests/snapshot/read_mesh.py).
struct TReadBack {
    bool Ok = false;
    QString Error;
    long long Points = -1, Triangles = -1;
    long long Edges = -1, EdgesOnce = -1, EdgesTwice = -1, EdgesOpposite = -1;
    QStringList Lines; // one a triangle, in the file's order
};

// The number after `key=` in `line`, or -1.
inline long long Field(const QString &line, const QString &key) {
    const QRegularExpression form(QStringLiteral("\\b%1=(\\d+)").arg(key));
    const QRegularExpressionMatch m = form.match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct TTool {
    QString Output;
    int ExitCode = -1;
};

inline TTool RunTool(const QString &program, const QStringList &arguments) {
    if (program.isEmpty())
        return {QStringLiteral("not found when the build was configured: scripts/install-deps "
                               "installs the test tools"),
                -1};
    // The readers are not ours: in a sanitized build they run without the preloaded runtime.
    std::vector<std::string> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    const TChildRun run = RunToEnd(program.toStdString(), words, {{"LD_PRELOAD", std::nullopt}});
    if (!run.Ended)
        return {program + QStringLiteral(" did not finish"), -1};
    // What it printed, its errors after its output.
    return {QString::fromStdString(run.Output + run.Errors), run.ExitCode};
}

inline TReadBack ReadBack(const QString &file) {
    TReadBack result;
    const TTool tool =
        RunTool(QStringLiteral(DIZERIVUZ_PYTHON3), {QStringLiteral(DIZERIVUZ_READ_MESH), file});
    if (tool.ExitCode != 0) {
        result.Error = tool.Output;
        return result;
    }
    QStringList lines = tool.Output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        result.Error = tool.Output;
        return result;
    }
    result.Points = Field(lines[0], "points");
    result.Triangles = Field(lines[0], "triangles");
    result.Edges = Field(lines[1], "total");
    result.EdgesOnce = Field(lines[1], "once");
    result.EdgesTwice = Field(lines[1], "twice");
    result.EdgesOpposite = Field(lines[1], "opposite");
    lines.remove(0, 2);
    result.Lines = lines;
    result.Ok = true;
    return result;
}

inline QString Bits(float value) {
    return QStringLiteral("%1").arg(std::bit_cast<std::uint32_t>(value), 8, 16, QLatin1Char('0'));
}

inline QString BitsOf(const float (&values)[3]) {
    return Bits(values[0]) + "," + Bits(values[1]) + "," + Bits(values[2]);
}

inline float FloatOfBits(const QString &hex) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(hex.toUInt(nullptr, 16)));
}

// The lines of assimp's report that a test compares.
struct TAssimpInfo {
    long long Vertices = -1, Faces = -1;
    QString Minimum, Maximum;
};

inline TAssimpInfo AssimpInfo(const QString &file, bool raw) {
    QStringList arguments{"info", file};
    if (raw)
        arguments << "-r";
    const TTool tool = RunTool(QStringLiteral(DIZERIVUZ_ASSIMP), arguments);
    EXPECT_EQ(tool.ExitCode, 0) << tool.Output.toStdString();
    TAssimpInfo info;
    for (const QString &line : tool.Output.split('\n')) {
        const QString value = line.section(QRegularExpression("\\s{2,}|:\\s+"), 1).trimmed();
        if (line.startsWith("Vertices:"))
            info.Vertices = value.toLongLong();
        else if (line.startsWith("Faces:"))
            info.Faces = value.toLongLong();
        else if (line.startsWith("Minimum point"))
            info.Minimum = value;
        else if (line.startsWith("Maximum point"))
            info.Maximum = value;
    }
    return info;
}

inline QString Point(const float (&p)[3]) {
    return QString::asprintf("(%f %f %f)", double(p[0]), double(p[1]), double(p[2]));
}

// ADMesh's figures of a file: the number after each label, in the Original column.
struct TAdmesh {
    QString Output;
    double Number(const QString &label) const {
        const QRegularExpression form(QRegularExpression::escape(label) +
                                      QStringLiteral("\\s*:\\s*(-?[0-9.]+)"));
        const QRegularExpressionMatch m = form.match(Output);
        EXPECT_TRUE(m.hasMatch()) << label.toStdString() << " in " << Output.toStdString();
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
};

} // namespace dizerivuz
