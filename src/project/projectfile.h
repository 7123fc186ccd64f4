#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

// The format version every project file is written in.
constexpr int32_t ProjectFileVersion = 0x40016;

// The KRO protocol versions whose index a project stores: "1.xx" 0x100, "2.xx" 0x200, "3.xx" 0x300.
const QList<std::pair<QString, uint16_t>>& KROVersionList();

// True when path names a directory. A link counts when the directory it leads to opens for
// reading; a path whose details cannot be read counts as missing only when the failure says it is
// not there (no such entry or folder, an invalid name, an absent medium or network path).
bool DirExists(const QString& path);

// Joins a relative path of a project file (either separator) to the project file's folder,
// resolving "." and ".." parts; an absolute path stays as it is. The stored path ends at its first
// zero character; the result is not cut to any length the system does not impose itself.
QString MakeAbsolutePath(const QString& projectFile, const QString& relPath);
// The path of a file relative to the folder of `projectFile`, with "\" separators.
QString MakeRelativePath(const QString& projectFile, const QString& absPath);
// The path with its last extension replaced by ext (with its dot); a dot in a folder name is not an
// extension, and either separator ends a folder.
QString WithExtension(const QString& path, const QString& ext);

// Brings a stored module type and OS index into range: a type above 12 becomes 12, an OS index
// beyond the OS list the last one, and the OS index follows the rows the module type admits.
void BoundModuleOS(int moduleType, int moduleOS, uint8_t& outType, uint16_t& outOS);
