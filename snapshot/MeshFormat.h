#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace dizerivuz {

enum class TMeshFormat { Ply, Stl, Obj, Glb, Gltf };

// One format the mesh writers write. Its word is both what --format takes and the extension
// (any case) that chooses it.
struct TMeshFormatEntry {
    TMeshFormat Format;
    const char *Word;        // "ply"
    const char *Name;        // "PLY", for lists and dialogs
    const char *Description; // what a file of it holds, one line
};

// Every format written, in the order the help lists them: the one home of formats, extensions and
// --format words.
std::span<const TMeshFormatEntry> MeshFormats();
const TMeshFormatEntry &MeshFormatEntry(TMeshFormat format);

// The format an extension or a --format word names (any case).
std::optional<TMeshFormat> MeshFormatNamed(const QString &word);

// Extensions of mesh and scene formats that are not written (.3mf, .off, .fbx, ...): an output
// named so is refused rather than filled with something else under a misleading name.
const QStringList &UnwrittenMeshExtensions();

// Every format's word after `prefix`, one to an item.
QStringList MeshWordList(const char *prefix);
// The same as one text: "a, b or c".
QString MeshWords(const char *prefix);

// For a name whose extension is one of UnwrittenMeshExtensions, why it is not written ("names a
// .3mf file, a format that is not written: ..."); empty for any other name. The command and the
// viewer refuse such a name with it.
QString UnwrittenMeshReason(const QString &name);

} // namespace dizerivuz
