/*
 * Helpers for listing, naming and copying files. ListFiles splits a mask into folder and pattern
 * and shapes each entry by the mode. The extension rule lives in FileNameWithoutExt, which
 * ListFiles and PathWithoutExt both use, so a change there alters all three.
 */
#include "base/FileHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include "platform/AtomicFile.h"
#include "platform/DirectoryEntries.h"
#include "platform/SpecialFolders.h"

namespace rastrel {

QStringList ListFiles(const QString& maskIn, ListMode mode) {
  QString mask = QDir::fromNativeSeparators(maskIn);
  const bool leading = mask.startsWith(QLatin1String("//"));
  // With a leading "//", as in a network path, the search starts at index 1 so that the pair
  // survives. Each pass removes one slash, so "a///b" takes two.
  while (mask.indexOf(QLatin1String("//"), leading ? 1 : 0) >= 0)
    mask.replace(mask.indexOf(QLatin1String("//"), leading ? 1 : 0), 2, QStringLiteral("/"));
  const qsizetype slash = mask.lastIndexOf(u'/');
  // A mask without a slash searches the current folder, and FullPaths then returns names with that
  // relative folder in front.
  const QString folder = slash >= 0 ? mask.left(slash + 1) : QStringLiteral("./");
  const QString pattern = slash >= 0 ? mask.mid(slash + 1) : mask;

  QStringList names;
  for (const QString& name : DirectoryEntries(folder, pattern)) {
    switch (mode) {
      case ListMode::NamesWithoutExt: names << FileNameWithoutExt(name); break;
      case ListMode::NamesWithExt: names << name; break;
      case ListMode::FullPaths: names << QDir::toNativeSeparators(folder + name); break;
    }
  }
  return names;
}

QString FileNameWithoutExt(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return name;
  const QString ext = name.mid(dot);
  // The first match need not be a whole extension: "a.tiles.ti" gives "a", because ".tiles" also
  // begins with ".ti". A name such as ".ini" gives an empty text.
  return name.left(name.indexOf(ext));
}

QString PathWithoutExt(const QString& path) {
  // Without a separator the index is -1, so left(0) adds no folder.
  const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(QDir::separator()));
  return path.left(slash + 1) + FileNameWithoutExt(path);
}

QString UniqueTempName() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                  locale.toString(now.time(), QStringLiteral("HH:mm:ss"));
  static const QString drop = QStringLiteral(" -:/\\.");
  QString digits;
  for (QChar c : stamp)
    if (!drop.contains(c) && !c.isSpace()) digits += c;
  return JoinPath(TempFolder(), digits + QString::number(QRandomGenerator::global()->bounded(9999)));
}

bool IsExistingFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool CopyFileChecked(const QString& source, const QString& target, qint64 maxBytes) {
  // Copying a file onto itself writes nothing and only reports whether it exists.
  if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
    return QFileInfo::exists(target);
  // The target is replaced only by a complete copy: a missing or unreadable
  // source, or a failed write, leaves the old target as it was.
  QByteArray content;
  if (!ReadWholeFile(source, &content, nullptr, maxBytes)) return false;
  return WriteFileAtomic(target, content) && QFileInfo::exists(target);
}

}  // namespace rastrel
