#include "base/WalkProgress.h"

#include <QStringList>

#include "platform/AtomicFile.h"

namespace rastrel {

QString WalkProgressFileOf(const QString& markerFile) { return markerFile + QStringLiteral(".progress"); }

bool WriteWalkProgress(const QString& file, const TWalkProgress& progress) {
  return WriteFileAtomic(file, QByteArray::number(progress.Done) + ' ' + QByteArray::number(progress.Total) + "\r\n");
}

std::optional<TWalkProgress> ReadWalkProgress(const QString& file) {
  QByteArray content;
  if (!ReadWholeFile(file, &content, nullptr, 256)) return std::nullopt;
  const QList<QByteArray> fields = content.simplified().split(' ');
  if (fields.size() != 2) return std::nullopt;
  bool okDone = false, okTotal = false;
  TWalkProgress p{fields[0].toLongLong(&okDone), fields[1].toLongLong(&okTotal)};
  if (!okDone || !okTotal || p.Done < 0 || p.Total < 0) return std::nullopt;
  return p;
}

}  // namespace rastrel
