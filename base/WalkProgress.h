#pragma once
// How far a rectangle walk has come, for the break window: a small file
// beside the operation marker holding "done total" (total 0 when the walk
// could not count its cells beforehand), on a second line a note in the
// program's language (the walk waits for its server) and on a third the
// walk's figures in the program's language (megabytes so far, time left),
// on a fourth the service's credit line. It lives and goes with the marker.
#include <QElapsedTimer>
#include <QString>
#include <optional>
#include <utility>

namespace rastrel {

struct TWalkProgress {
  long long Done = 0;
  long long Total = 0;  // 0: not known
  QString Note;         // shown beside the counts; empty: none
  QString Figures;      // "1.4 MB, pozostało ok. 2 min"; empty: none
  QString Attribution;  // "© OpenStreetMap contributors"; empty: none
};

// The progress file of an operation marker.
QString WalkProgressFileOf(const QString& markerFile);

// Replaces the file in one step, so a reader never sees half of it.
bool WriteWalkProgress(const QString& file, const TWalkProgress& progress);
// Nothing when the file is missing or does not hold two counts.
std::optional<TWalkProgress> ReadWalkProgress(const QString& file);

// The progress of a running walk written at most every `intervalMs` (the
// break window looks four times a second): a walk of fast cells pays for a
// small file now and then, not for one per cell. A new note and the last
// cell are written at once.
class TWalkProgressWriter {
 public:
  explicit TWalkProgressWriter(QString file, int intervalMs = 200) : file_(std::move(file)), intervalMs_(intervalMs) {}
  void Write(const TWalkProgress& progress);

 private:
  QString file_;
  int intervalMs_;
  QElapsedTimer since_;  // since the last write; invalid before the first
  QString lastNote_;
};

}  // namespace rastrel
