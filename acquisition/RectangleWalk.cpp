/*
 * Samples a rectangle of the drawing on a regular grid and finds the tile under each sample point,
 * passing on a tile only the first time it is met. SamplingGrid fixes the counts and steps that
 * both walks share. WalkRectangle drives callbacks to the end in one call, while TCellCursor keeps
 * its position and its set of met cells between calls so that the same order can be followed
 * piecemeal. CountWalkCells runs such a cursor to its end.
 */
#include "acquisition/RectangleWalk.h"

#include <QSet>
#include <climits>
#include <cmath>
#include <optional>

#include "base/Rounding.h"

namespace rastrel {
namespace {

// An extent of 1000 over tiles of 256 gives 1000 / 128 = 7.8, so 8 steps of 125. The upper limit
// keeps the cast in range and leaves room for the loops to count one past Nx and Ny.
int SampleCount(double extent, double tileSize) {
  const double n = RoundHalfEven(std::fabs(extent) / (0.5 * tileSize));
  if (!(n >= 1)) return 1;  // also for NaN
  return n > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(n);
}

}  // namespace

// The casts to 32 bits come first so that a negative row cannot spread its sign into the column's
// half: column 1, row -1 gives 0x00000001FFFFFFFF.
quint64 CellKey(const TTileIndex& cell) {
  return (static_cast<quint64>(static_cast<quint32>(cell.Column)) << 32) | static_cast<quint32>(cell.Row);
}

TSamplingGrid SamplingGrid(const TMapService& service, double x1, double y1, double x2, double y2) {
  TSamplingGrid g;
  g.Nx = SampleCount(x2 - x1, service.TileSizeX);
  g.Ny = SampleCount(y2 - y1, service.TileSizeY);
  g.X1 = x1;
  g.Y1 = y1;
  g.StepX = (x2 - x1) / g.Nx;
  g.StepY = (y2 - y1) / g.Ny;
  return g;
}

// The result is never 0, as WalkRectangle divides by it. A grid of 10 by 10 gives 20, one of 2 by
// 2 gives 4 / 5 = 0 and so 1000.
long long RefreshInterval(const TSamplingGrid& grid) {
  const long long interval = static_cast<long long>(grid.Nx) * grid.Ny / 5;
  return interval < 1 ? 1000 : interval;
}

WalkEnd WalkRectangle(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                      const TWalkCallbacks& callbacks, long long* visited) {
  QSet<quint64> seen;
  const long long interval = RefreshInterval(grid);
  long long counter = 0;
  long long computed = 0;
  std::optional<TPreparedTransform> toService;  // prepared at the first point
  WalkEnd end = WalkEnd::Completed;
  for (int r = 0; r <= grid.Ny && end == WalkEnd::Completed; ++r) {
    for (int c = 0; c <= grid.Nx; ++c) {
      if (callbacks.BreakRequested && callbacks.BreakRequested()) {
        end = WalkEnd::Broken;
        break;
      }
      if (!toService) toService = PrepareTransform(drawingCrs, service.ServiceCrs, true);
      TTileIndex cell;
      if (!PointToTile(service, *toService, grid.X1 + c * grid.StepX, grid.Y1 + r * grid.StepY, &cell)) {
        end = WalkEnd::TransformFailed;
        break;
      }
      // Counted before the fetch, so a point whose fetch fails is still in `visited` but not in
      // the refresh count.
      ++computed;
      const quint64 key = CellKey(cell);
      bool result = true;
      if (!seen.contains(key)) {
        seen.insert(key);
        result = callbacks.FetchCell ? callbacks.FetchCell(cell) : true;
      }
      if (!result) {
        end = WalkEnd::FetchFailed;
        break;
      }
      ++counter;
      if (counter % interval == 0 && callbacks.Refresh) callbacks.Refresh();
    }
  }
  if (visited) *visited = computed;
  return end;
}

// The service is held by reference and must outlive the cursor.
TCellCursor::TCellCursor(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid)
    : service_(service), drawingCrs_(drawingCrs), grid_(grid) {}

TCellCursor::Step TCellCursor::Next(TTileIndex* cell, long long budget) {
  const long long rowLength = static_cast<long long>(grid_.Nx) + 1;
  for (; budget > 0 && index_ < grid_.Points(); --budget) {
    if (!prepared_) {
      toService_ = PrepareTransform(drawingCrs_, service_.ServiceCrs, true);
      prepared_ = true;
    }
    // With Nx = 2 a row has 3 points, so index 4 is row 1, column 1.
    const long long r = index_ / rowLength, c = index_ % rowLength;
    TTileIndex met;
    if (!PointToTile(service_, toService_, grid_.X1 + c * grid_.StepX, grid_.Y1 + r * grid_.StepY, &met))
      return TransformFailed;
    // Moves on only after the point was carried over; after TransformFailed the next call tries
    // the same point again.
    ++index_;
    if (!seen_.contains(CellKey(met))) {
      seen_.insert(CellKey(met));
      *cell = met;
      return Found;
    }
  }
  return index_ < grid_.Points() ? OutOfBudget : End;
}

long long CountWalkCells(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                         long long maxPoints) {
  if (grid.Points() > maxPoints) return -1;
  TCellCursor cursor(service, drawingCrs, grid);
  long long cells = 0;
  TTileIndex cell;
  for (;;) {
    // The budget covers the whole grid, so the default branch is reached only by a failed
    // transformation.
    switch (cursor.Next(&cell, maxPoints)) {
      case TCellCursor::Found: ++cells; break;
      case TCellCursor::End: return cells;
      default: return -1;
    }
  }
}

}  // namespace rastrel
