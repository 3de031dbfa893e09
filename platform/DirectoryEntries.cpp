#include "platform/DirectoryEntries.h"

#include <dirent.h>
#include <fnmatch.h>

#include <QFile>

namespace rastrel {

QStringList DirectoryEntries(const QString& folder, const QString& pattern) {
  QStringList names;
  // readdir gives the file system's own order, as the program promises.
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) return names;
  const QByteArray pat = QFile::encodeName(pattern);
  while (dirent* e = readdir(dir)) {
    const QByteArray raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    if (fnmatch(pat.constData(), raw.constData(), FNM_CASEFOLD) != 0) continue;
    names << QFile::decodeName(raw);
  }
  closedir(dir);
  return names;
}

}  // namespace rastrel
