#pragma once
// The names in a folder as the file system keeps them.
#include <QString>
#include <QStringList>

namespace rastrel {

// Names of the folder's entries (files, folders, hidden ones; not "." and
// "..") that match the shell pattern `pattern` ("*", "?", "[...]") without
// regard to ASCII case, in the file system's own order. Empty when the
// folder cannot be read.
QStringList DirectoryEntries(const QString& folder, const QString& pattern);

}  // namespace rastrel
