#pragma once
// The sampling walk of the rectangle acquisition: sample points at about
// half-tile steps over the picked rectangle, row by row, each cell met
// handed on once.
#include <QSet>
#include <QString>
#include <functional>

#include "acquisition/TileGrid.h"

namespace rastrel {

// Counts and steps: the rectangle in drawing units against the tile size in
// map units as they are. Steps keep their signs, so the corner picked first
// does not matter.
struct TSamplingGrid {
  int Nx = 1;
  int Ny = 1;
  double X1 = 0;
  double Y1 = 0;
  double StepX = 0;
  double StepY = 0;
  // Sample points in all: (Nx + 1) · (Ny + 1).
  long long Points() const { return (static_cast<long long>(Nx) + 1) * (static_cast<long long>(Ny) + 1); }
};

TSamplingGrid SamplingGrid(const TMapService& service, double x1, double y1, double x2, double y2);

struct TWalkCallbacks {
  // Asked before every sample point; true stops the walk.
  std::function<bool()> BreakRequested;
  // A cell met for the first time; false stops the walk.
  std::function<bool(const TTileIndex&)> FetchCell;
  // Every refresh interval of counted sample points.
  std::function<void()> Refresh;
};

// One number per cell, for the sets of cells already met.
quint64 CellKey(const TTileIndex& cell);

enum class WalkEnd { Completed, Broken, FetchFailed, TransformFailed };

// Refresh interval: (Nx · Ny) / 5, or 1000 when that is below 1.
long long RefreshInterval(const TSamplingGrid& grid);

// Walks rows r = 0..Ny and within them c = 0..Nx, with drawing -> service
// prepared once. `visited`, when given, receives the number of sample
// points whose cell was computed.
WalkEnd WalkRectangle(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                      const TWalkCallbacks& callbacks, long long* visited = nullptr);

// The distinct cells of a walk in the order WalkRectangle meets them, one
// at a time, for work done ahead of the walk (downloads, the count of
// cells). Each call goes through at most `budget` sample points, so a walk
// of very many points over few cells never stalls its caller.
class TCellCursor {
 public:
  enum Step { Found, End, OutOfBudget, TransformFailed };

  TCellCursor(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid);
  Step Next(TTileIndex* cell, long long budget = 200000);
  // Sample points gone through so far.
  long long Position() const { return index_; }

 private:
  const TMapService& service_;
  TPreparedTransform toService_;  // drawing -> service, prepared at the first point
  bool prepared_ = false;
  QString drawingCrs_;
  TSamplingGrid grid_;
  long long index_ = 0;
  QSet<quint64> seen_;
};

// The number of distinct cells of a walk, or -1 when it has more than
// `maxPoints` sample points (too many to count before the walk) or a point
// cannot be carried over.
long long CountWalkCells(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                         long long maxPoints = 1000000);

}  // namespace rastrel
