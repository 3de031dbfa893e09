#pragma once
// The walk of the rectangle acquisition: the cells of the service's grid
// that the picked rectangle covers (WalkCells.h), row by row from the corner
// picked first, each handed on once. The sampling grid of the picked
// corners gives the rectangle and the order of rows.
#include <QSet>
#include <QString>
#include <functional>

#include "acquisition/TileGrid.h"
#include "acquisition/WalkCells.h"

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

// The cells of the grid's rectangle (from (X1, Y1) to the far corner) in
// the walk's order; only their count when `listCells` is false.
TWalkCells WalkCellsOf(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                       bool listCells = true);

struct TWalkCallbacks {
  // Asked before every cell; true stops the walk. A test that costs (a
  // file to look for) belongs behind a TThrottledCheck.
  std::function<bool()> BreakRequested;
  // A cell met for the first time; false stops the walk.
  std::function<bool(const TTileIndex&)> FetchCell;
  // Every refresh interval of cells fetched.
  std::function<void()> Refresh;
};

// One number per cell, for the sets of cells already met.
quint64 CellKey(const TTileIndex& cell);

// TooManyCells: the cells' indexes do not fit the grid's, or far too many
// to list (see TWalkCells).
enum class WalkEnd { Completed, Broken, FetchFailed, TransformFailed, TooManyCells };

// Refresh interval of the sampling grid: (Nx · Ny) / 5, or 1000 when that
// is below 1.
long long RefreshInterval(const TSamplingGrid& grid);
// Refresh interval of a walk of `cells`: a fifth of them, or 1000 when that
// is below 1 (a small walk redraws once, at its end).
long long RefreshIntervalOfCells(long long cells);

// Hands on the cells of WalkCellsOf in order. `visited`, when given,
// receives the number of cells gone through.
WalkEnd WalkRectangle(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                      const TWalkCallbacks& callbacks, long long* visited = nullptr);

// The cells of a walk in the order WalkRectangle meets them, one at a
// time, for work done ahead of the walk (downloads). The cells are found at
// the first call; `budget` is kept for callers (every call finds a cell).
class TCellCursor {
 public:
  enum Step { Found, End, OutOfBudget, TransformFailed };

  TCellCursor(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid);
  Step Next(TTileIndex* cell, long long budget = 200000);
  // Cells gone through so far.
  long long Position() const { return index_; }

 private:
  const TMapService& service_;
  QString drawingCrs_;
  TSamplingGrid grid_;
  bool found_ = false;
  TWalkCells cells_;
  long long index_ = 0;
};

// The number of cells of a walk, exact, at a cost that grows with the rows
// of cells rather than with the cells; -1 when the rectangle cannot be
// carried over or its cells do not fit the grid's indexes. `maxPoints` is
// no longer used (kept for callers).
long long CountWalkCells(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                         long long maxPoints = 1000000);

}  // namespace rastrel
