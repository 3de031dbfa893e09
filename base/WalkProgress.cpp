/*
 * Stores a walk's counts and note as a few bytes of text and reads them back, taking unreadable or
 * negative counts as no progress at all.
 */
#include "base/WalkProgress.h"

#include <QStringList>

#include "platform/AtomicFile.h"

namespace rastrel {
namespace {
// A note is one short line.
constexpr qsizetype kMaxNote = 200;
}  // namespace

QString WalkProgressFileOf(const QString& markerFile) { return markerFile + QStringLiteral(".progress"); }

bool WriteWalkProgress(const QString& file, const TWalkProgress& progress) {
  QByteArray text = QByteArray::number(progress.Done) + ' ' + QByteArray::number(progress.Total) + "\r\n";
  QString note = progress.Note.left(kMaxNote);
  // A line break inside the note would spread it over further lines, so each one becomes a space
  // after the cut, which keeps the length.
  note.replace(u'\r', u' ').replace(u'\n', u' ');
  if (!note.isEmpty()) text += note.toUtf8() + "\r\n";
  return WriteFileAtomic(file, text);
}

std::optional<TWalkProgress> ReadWalkProgress(const QString& file) {
  QByteArray content;
  if (!ReadWholeFile(file, &content, nullptr, 1024)) return std::nullopt;
  const qsizetype end = content.indexOf('\n');
  const QByteArray counts = end < 0 ? content : content.left(end);
  const QString note = end < 0 ? QString() : QString::fromUtf8(content.mid(end + 1)).trimmed().left(kMaxNote);
  // simplified() also drops the carriage return left before the line feed, so "12 40\r\n" gives
  // the two fields "12" and "40".
  const QList<QByteArray> fields = counts.simplified().split(' ');
  if (fields.size() != 2) return std::nullopt;
  bool okDone = false, okTotal = false;
  TWalkProgress p{fields[0].toLongLong(&okDone), fields[1].toLongLong(&okTotal), note};
  if (!okDone || !okTotal || p.Done < 0 || p.Total < 0) return std::nullopt;
  return p;
}

}  // namespace rastrel
