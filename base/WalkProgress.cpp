/*
 * Turns a progress record into a few CRLF-ended lines of text and back. The counts come first and
 * the three texts follow at fixed positions, so the reader finds each one by its line index alone.
 * The writer class holds only the rate limit and passes what it lets through to the same writing
 * function.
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
  const auto line = [](const QString& t) {
    QString one = t.left(kMaxNote);
    // A line break inside a text would push the later texts onto wrong lines.
    return one.replace(u'\r', u' ').replace(u'\n', u' ').toUtf8();
  };
  const QByteArray note = line(progress.Note), figures = line(progress.Figures),
                   attribution = line(progress.Attribution);
  // Empty lines keep the places of the lines after them.
  if (!note.isEmpty() || !figures.isEmpty() || !attribution.isEmpty()) text += note + "\r\n";
  // With only a credit given, two blank lines come before it and the reader still finds it at
  // index 3.
  if (!figures.isEmpty() || !attribution.isEmpty()) text += figures + "\r\n";
  if (!attribution.isEmpty()) text += attribution + "\r\n";
  return WriteFileAtomic(file, text);
}

void TWalkProgressWriter::Write(const TWalkProgress& progress) {
  // With Total 0 no call counts as the last, so only a new note or the interval lets it through.
  const bool last = progress.Total > 0 && progress.Done >= progress.Total;
  if (since_.isValid() && progress.Note == lastNote_ && !last && since_.elapsed() < intervalMs_) return;
  WriteWalkProgress(file_, progress);
  lastNote_ = progress.Note;
  since_.start();
}

std::optional<TWalkProgress> ReadWalkProgress(const QString& file) {
  QByteArray content;
  if (!ReadWholeFile(file, &content, nullptr, 1024)) return std::nullopt;
  // The '\r' left on each line goes with trimmed() or simplified(). Even empty content yields one
  // element, so lines[0] exists.
  const QList<QByteArray> lines = content.split('\n');
  const auto text = [&](int i) {
    return i < lines.size() ? QString::fromUtf8(lines[i]).trimmed().left(kMaxNote) : QString();
  };
  const QList<QByteArray> fields = lines[0].simplified().split(' ');
  if (fields.size() != 2) return std::nullopt;
  bool okDone = false, okTotal = false;
  TWalkProgress p{fields[0].toLongLong(&okDone), fields[1].toLongLong(&okTotal), text(1), text(2), text(3)};
  if (!okDone || !okTotal || p.Done < 0 || p.Total < 0) return std::nullopt;
  return p;
}

}  // namespace rastrel
