/*
 * Backs the exchange-file interface with the real disk and converts between file bytes and lines
 * of ANSI text. Each disk operation passes its path through Resolve first. Only Write sends its
 * bytes through GarbleExchange, so Read returns what is really on disk.
 */
#include "tools/cadhost/FamilyFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "tools/cadhost/ExchangeGarble.h"

namespace rastrel::cadhost {

QString DiskFiles::Resolve(const QString& path) const {
  if (root_.isEmpty() || QFileInfo(path).isAbsolute()) return path;
  return QDir(root_).filePath(path);
}

std::optional<QByteArray> DiskFiles::Read(const QString& path) {
  QFile f(Resolve(path));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

bool DiskFiles::Write(const QString& path, const QByteArray& bytes) {
  QFile f(Resolve(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Success is measured against the garbled bytes: in "half" mode a 10-byte write leaves 5 bytes
  // on disk and still returns true.
  const QByteArray out = GarbleExchange(bytes);
  return f.write(out) == out.size() && f.flush();
}

bool DiskFiles::Exists(const QString& path) { return QFileInfo::exists(Resolve(path)); }

std::optional<QStringList> ReadAnsiLines(FileAccess& files, const QString& path) {
  const std::optional<QByteArray> bytes = files.Read(path);
  if (!bytes) return std::nullopt;
  return SplitTextLines(FromAnsi(*bytes));
}

QByteArray AnsiLines(const QStringList& lines) { return ToAnsi(JoinCrLf(lines)); }

}  // namespace rastrel::cadhost
