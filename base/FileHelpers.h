#pragma once
#include <QString>
#include <QStringList>

#include "platform/AtomicFile.h"

namespace rastrel {

enum class ListMode { NamesWithoutExt = 0, NamesWithExt = 1, FullPaths = 2 };

// Directory entries matching a mask such as "/x/y/*.ini", in the order the
// file system lists them; "." and ".." excluded, hidden entries and folders
// included. Doubled separators in the mask (but a leading one) are removed.
QStringList ListFiles(const QString& mask, ListMode mode);

// "a.png.png" -> "a": the name is cut before the first occurrence of its
// extension text. PathWithoutExt keeps the folder in front.
QString FileNameWithoutExt(const QString& path);
QString PathWithoutExt(const QString& path);

// Temporary folder + date and time digits + a random number 0..9998,
// without extension.
QString UniqueTempName();

// True for a path that names an existing folder (an empty text names none).
bool IsExistingFolder(const QString& path);

// Copies over the target; true only when the target exists afterwards.
// The target is replaced atomically, so a failed copy leaves it unchanged.
// The source must be a regular file of at most `maxBytes` (the program
// copies its text files: definitions, the catalogue).
bool CopyFileChecked(const QString& source, const QString& target, qint64 maxBytes = kMaxTextFileBytes);

}  // namespace rastrel
