/*
 * Works out per-user, shared and temporary folders from environment variables with fixed
 * fallbacks, and the program's own path from Qt or the kernel. Folder lookups read the environment
 * anew on each call, so a changed variable takes effect at once. The one stored value is the
 * pinned program path, guarded by a mutex; the program's folder and base name derive from
 * ProgramFilePath, so pinning it changes all three.
 */
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace rastrel {
namespace {

// Stops at one character so that the root "/" survives; "/data//" becomes "/data".
QString StripTrailing(QString p) {
  while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(QDir::separator()))) p.chop(1);
  return p;
}

QString EnvFolder(const char* name, const QString& fallbackUnderHome) {
  const QByteArray v = qgetenv(name);
  // A relative value counts as unset, because it would depend on the working folder.
  if (!v.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(v)))
    return StripTrailing(QDir::toNativeSeparators(QString::fromLocal8Bit(v)));
  const QString home = QDir::homePath();
  if (home.isEmpty()) return {};
  return QDir::toNativeSeparators(home + u'/' + fallbackUnderHome);
}

std::mutex g_mutex;
QString g_programPath;

}  // namespace

QString SpecialFolderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::LocalAppData:
      return EnvFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case SpecialFolder::AppData:
      return EnvFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    case SpecialFolder::CommonAppData: {
      const QStringList all = CommonAppDataFolders();
      return all.isEmpty() ? QString() : all.first();
    }
    case SpecialFolder::Personal:
      return StripTrailing(QDir::toNativeSeparators(QDir::homePath()));
  }
  return {};
}

QStringList CommonAppDataFolders() {
  QString dirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  QStringList result;
  for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) result << StripTrailing(QDir::toNativeSeparators(d));
  return result;
}

QString ProgramFilePath() {
  {
    std::lock_guard lock(g_mutex);
    // The text is copied while the lock is held, so another thread cannot replace it meanwhile.
    if (!g_programPath.isEmpty()) return g_programPath;
  }
  QString path;
  if (QCoreApplication::instance()) path = QCoreApplication::applicationFilePath();
  // Before an application object exists Qt cannot give the path, so the kernel's link to the
  // running executable is resolved.
  if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QDir::toNativeSeparators(path);
}

QString ProgramFolder() { return QDir::toNativeSeparators(QFileInfo(ProgramFilePath()).absolutePath()); }

QString ProgramFileBaseName() { return QFileInfo(ProgramFilePath()).completeBaseName(); }

void SetProgramPathForTesting(const QString& path) {
  std::lock_guard lock(g_mutex);
  // An empty path ends the pinning: ProgramFilePath looks the program up again.
  g_programPath = QDir::toNativeSeparators(path);
}

QString TempFolder() { return StripTrailing(QDir::toNativeSeparators(QDir::tempPath())); }

QString WithTrailingSeparator(const QString& folder) {
  if (folder.endsWith(QDir::separator())) return folder;
  return folder + QDir::separator();
}

QString JoinPath(const QString& folder, const QString& name) {
  // A separator after an empty folder would turn a relative name into one under the root.
  if (folder.isEmpty()) return name;
  return WithTrailingSeparator(folder) + name;
}

}  // namespace rastrel
