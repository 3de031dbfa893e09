/*
 * Works out a per-user folder from the environment and hands out its path once the checks find it
 * closed to other users. The path goes from ExchangeFolderPath through EnsurePrivateFolder to the
 * callers, and an empty text carries a refusal all the way up. Nothing is cached, so each request
 * looks at the environment and the disk again.
 */
#include "platform/ExchangeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SpecialFolders.h"

namespace rastrel {

QString ExchangeFolderPath() {
  const QString own = qEnvironmentVariable("RASTREL_EXCHANGE_DIR");
  if (!own.isEmpty()) return QDir::cleanPath(own);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return QDir::cleanPath(runtime + QStringLiteral("/rastrel"));
  return QDir::cleanPath(TempFolder() + QStringLiteral("/rastrel-") + QString::number(geteuid()));
}

bool EnsurePrivateFolder(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return false;
  };
  if (path.isEmpty()) return fail(QStringLiteral("no folder"));
  const QByteArray native = QFile::encodeName(path);
  // Creating first and accepting EEXIST leaves no gap between a test and the creation; whatever
  // already stands there is judged below.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and the link test could never succeed.
  if (::lstat(native.constData(), &st) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) return fail(QStringLiteral("is a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("is not a folder"));
  if (st.st_uid != geteuid()) return fail(QStringLiteral("belongs to another user"));
  // Mode 0750 leaves 050 here and is refused; 0700 leaves 0.
  if ((st.st_mode & 077) != 0) return fail(QStringLiteral("is open to other users"));
  return true;
}

QString PrivateExchangeFolder(QString* error) {
  const QString path = ExchangeFolderPath();
  return EnsurePrivateFolder(path, error) ? path : QString();
}

QString MarkerFolder(QString* error) {
  const QString folder = PrivateExchangeFolder(error);
  return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

bool IsInsideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString f = QDir::cleanPath(QDir(folder).absolutePath());
  const QString p = QDir::cleanPath(path);
  // The added slash keeps "/a/bc" out of "/a/b".
  return p.startsWith(f + QLatin1Char('/')) && p.size() > f.size() + 1;
}

}  // namespace rastrel
