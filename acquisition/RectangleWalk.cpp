/*
 * Turns a picked rectangle into a sampling grid and hands on the service cells under it: by
 * callbacks, one at a time, or as a bare count. All three ways get their cells from WalkCellsOf,
 * so they share one rectangle and one order.
 */
#include "acquisition/RectangleWalk.h"

#include <climits>
#include <cmath>

#include "base/Rounding.h"

namespace rastrel {
namespace {

// One step per half tile: an extent of 1000 with tiles of 256 gives 1000 / 128 = 7.8, so 8. The
// result is at least 1, which lets SamplingGrid divide by it.
int SampleCount(double extent, double tileSize) {
  const double n = RoundHalfEven(std::fabs(extent) / (0.5 * tileSize));
  if (!(n >= 1)) return 1;  // also for NaN
  // The cap keeps the cast in range, and the product in Points() within 64 bits.
  return n > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(n);
}

}  // namespace

// Going through quint32 keeps a negative row out of the column's half: column 1, row -1 gives
// 0x00000001FFFFFFFF.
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

long long RefreshInterval(const TSamplingGrid& grid) {
  const long long interval = static_cast<long long>(grid.Nx) * grid.Ny / 5;
  return interval < 1 ? 1000 : interval;
}

// 23 cells give 4, so a walk refreshes after cells 4, 8, 12, 16 and 20; 4 cells give 0 and so
// 1000. It never returns 0, which WalkRectangle's modulo relies on.
long long RefreshIntervalOfCells(long long cells) {
  const long long interval = cells / 5;
  return interval < 1 ? 1000 : interval;
}

TWalkCells WalkCellsOf(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                       bool listCells) {
  // The far corner is rebuilt from the signed steps, so the direction of the picks lies in the two
  // corners and the row step can go in without its sign.
  return TWalkCells::Of(service, drawingCrs, grid.X1, grid.Y1, grid.X1 + grid.Nx * grid.StepX,
                        grid.Y1 + grid.Ny * grid.StepY, std::fabs(grid.StepY), listCells);
}

namespace {

WalkEnd EndOf(TWalkCells::Status status) {
  switch (status) {
    case TWalkCells::Ok: break;
    case TWalkCells::TransformFailed: return WalkEnd::TransformFailed;
    case TWalkCells::TooManyCells: return WalkEnd::TooManyCells;
  }
  return WalkEnd::Completed;
}

}  // namespace

WalkEnd WalkRectangle(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                      const TWalkCallbacks& callbacks, long long* visited) {
  const TWalkCells cells = WalkCellsOf(service, drawingCrs, grid);
  if (visited) *visited = 0;
  if (cells.State() != TWalkCells::Ok) return EndOf(cells.State());
  const long long interval = RefreshIntervalOfCells(cells.Count());
  for (long long i = 0; i < cells.Count(); ++i) {
    if (callbacks.BreakRequested && callbacks.BreakRequested()) return WalkEnd::Broken;
    // Counted after the break test but before the fetch: a break ahead of the third cell leaves 2,
    // a failed fetch of it leaves 3.
    if (visited) *visited = i + 1;
    if (callbacks.FetchCell && !callbacks.FetchCell(cells.At(i))) return WalkEnd::FetchFailed;
    if ((i + 1) % interval == 0 && callbacks.Refresh) callbacks.Refresh();
  }
  return WalkEnd::Completed;
}

// The service is held by reference and must outlive the cursor; the system name and the grid are
// copies.
TCellCursor::TCellCursor(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid)
    : service_(service), drawingCrs_(drawingCrs), grid_(grid) {}

TCellCursor::Step TCellCursor::Next(TTileIndex* cell, long long budget) {
  if (!found_) {
    cells_ = WalkCellsOf(service_, drawingCrs_, grid_);
    found_ = true;
  }
  // TooManyCells is reported as TransformFailed too. The cells are not looked for again, so later
  // calls give the same answer.
  if (cells_.State() != TWalkCells::Ok) return TransformFailed;
  if (index_ >= cells_.Count()) return End;
  *cell = cells_.At(index_++);
  return Found;
}

long long CountWalkCells(const TMapService& service, const QString& drawingCrs, const TSamplingGrid& grid,
                         long long maxPoints) {
  const TWalkCells cells = WalkCellsOf(service, drawingCrs, grid, false);
  return cells.State() == TWalkCells::Ok ? cells.Count() : -1;
}

}  // namespace rastrel
