#include "tools/cadhost/TestHooks.h"

#include <QDir>
#include <QFileInfo>

namespace rastrel::cadhost {

bool TestHooksRequested() { return qgetenv("RASTREL_TEST_HOOKS") == "1"; }

bool InsideTestFolder(const QString& path, QString* error) {
  const QString given = qEnvironmentVariable("RASTREL_TEST_HOOKS_DIR");
  const QString root = QFileInfo(given.isEmpty() ? QDir::tempPath() : given).canonicalFilePath();
  const QFileInfo info(path);
  // The folder is resolved, not the file: a link in the file's place is
  // refused too, since it might point anywhere.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  const bool inside = QDir::isAbsolutePath(path) && !root.isEmpty() && !folder.isEmpty() && !info.isSymLink() &&
                      (folder == root || folder.startsWith(root + QLatin1Char('/')));
  if (!inside && error)
    *error = QStringLiteral("test files must lie inside %1: %2").arg(root.isEmpty() ? given : root, path);
  return inside;
}

}  // namespace rastrel::cadhost
