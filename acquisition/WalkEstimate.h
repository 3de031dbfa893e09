#pragma once
// What a rectangle walk will cost before it starts (rasters, bytes, time),
// the limits a walk must keep (the user's question threshold, the
// provider's cap), how far a running walk has come, and what is said when
// a walk ends early. Plain logic: the workflow and the command line show
// the texts.
#include <QString>
#include <QtGlobal>

#include "services/ServiceDefinition.h"

namespace rastrel {

struct TWalkEstimate {
  long long Cells = 0;
  double Bytes = 0;    // all the rasters' files together
  double Seconds = 0;  // at the walk's connections
};

// The size of one cell's file, guessed from its pixels and format (JPEG
// about a quarter of a byte per pixel, PNG half a byte, TIFF and BMP three).
double GuessBytesPerCell(const TMapService& service);
// The same guess for an image of the given pixels (a single raster).
double GuessBytesOf(const TMapService& service, double widthPx, double heightPx);

// Connections a walk of `service` uses with `parallelDownloads` set: at
// most the definition's MaxConnections, at least 1.
int WalkConnections(const TMapService& service, int parallelDownloads);

// `cells` rasters of the service at `connections` transfers at a time.
TWalkEstimate EstimateWalk(const TMapService& service, long long cells, int connections);
// `rasters` rasters of `bytes` in all.
TWalkEstimate EstimateRasters(long long rasters, double bytes, int connections);

// "Download" / "AskAboveTiles": above this many rasters a walk asks first
// (the command line wants "--yes"); 0 never asks. Default 500.
int ReadAskAboveTiles();
// True when a walk of `cells` rasters must be confirmed first.
bool WalkNeedsConfirmation(long long cells, int askAbove);

// "Pobrać N rastrów (ok. X MB, ok. Y min)?"
QString WalkQuestion(const TWalkEstimate& estimate);
// Whole megabytes, at least 1; whole minutes rounded up, at least 1.
long long EstimateMegabytes(double bytes);
long long EstimateMinutes(double seconds);

// The refusal of a walk above the definition's MaxTiles, naming the
// provider's terms (LicenseUrl) when there are any; empty when allowed.
QString MaxTilesRefusal(const TMapService& service, long long cells);

// The figures of a running walk: cells done, bytes of the files fetched so
// far and the time left, measured from the cells done (once a few have come).
class TWalkMeter {
 public:
  // `total` < 0: not known.
  explicit TWalkMeter(long long total) : total_(total) {}
  // A cell is done; `bytes` is the size of the file it fetched (0 reused),
  // `elapsedMs` the time since the walk began.
  void CellDone(qint64 bytes, qint64 elapsedMs);
  long long Done() const { return done_; }
  qint64 Bytes() const { return bytes_; }
  // Seconds left, or -1 until enough cells have come (or with no total).
  long long SecondsLeft() const;
  // "1,4 MB, pozostało ok. 2 min" in the program's language.
  QString FiguresText() const;

 private:
  long long total_;
  long long done_ = 0;
  qint64 bytes_ = 0;
  qint64 elapsedMs_ = 0;
};

// Cells done before the time left is given.
inline constexpr int kCellsBeforeTimeLeft = 3;

// Said when a walk was broken off or failed: how many cells are done and
// that picking the same rectangle again goes on from there. `total` < 0:
// not known. `reuse`: "&Nie pobieraj rastrów jeśli są już pobrane" is on.
QString WalkStoppedText(long long done, long long total, bool reuse);

}  // namespace rastrel
