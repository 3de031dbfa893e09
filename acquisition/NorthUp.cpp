/*
 * Warps a fetched image onto an unturned grid of square pixels in the drawing's system. GridWith
 * carries the footprint's outline forward to size the grid; WarpNorthUp then gives the warper a
 * mapping in both directions between drawing coordinates and source pixels, and describes the
 * written image in a new record. The transforms must be prepared before either step, and a point
 * that cannot be carried on the outline refuses the whole raster, while one met during the warp is
 * just marked as failed.
 */
#include "acquisition/NorthUp.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "crs/TransformEngine.h"

namespace rastrel {
namespace {

// Points followed along each edge of the footprint: a change of system bends
// the edges slightly, and the box must hold the bent edge.
constexpr int kEdgeSteps = 32;

// Both directions between the raster's and the drawing's system.
struct Transforms {
  TPreparedTransform toDrawing, toService;
  bool Prepare(const TPlannedRaster& plan) {
    toDrawing = PrepareTransform(plan.ServiceCrs, plan.DrawingCrs, true);
    toService = PrepareTransform(plan.DrawingCrs, plan.ServiceCrs, true);
    return toDrawing.Valid() && toService.Valid();
  }
};

// (east, north) carried in place; false when the transformation fails.
bool Carry(const TPreparedTransform& transform, double& east, double& north) {
  // Works on copies, so a failed point keeps its input values; the transform takes north before
  // east.
  double n = north, e = east;
  if (!transform.Carry(n, e) || !std::isfinite(n) || !std::isfinite(e)) return false;
  east = e;
  north = n;
  return true;
}

bool GridWith(const TPreparedTransform& toDrawing, const TPlannedRaster& plan, int pixelWidth, int pixelHeight,
              TNorthUpGrid* grid) {
  if (pixelWidth < 1 || pixelHeight < 1) return false;
  const TRasterRequest& r = plan.Request;
  // The box starts inside out, so the first point carried sets all four sides.
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (int edge = 0; edge < 4; ++edge)
    for (int k = 0; k < kEdgeSteps; ++k) {
      // t stays below 1: each edge leaves its end corner to the next one, which gives 4 × 32 = 128
      // distinct points.
      const double t = double(k) / kEdgeSteps;
      double x = r.MinX, y = r.MinY;
      switch (edge) {
        case 0: x += t * r.W; break;
        case 1:
          x += r.W;
          y += t * r.H;
          break;
        case 2:
          x += (1 - t) * r.W;
          y += r.H;
          break;
        default: y += (1 - t) * r.H; break;
      }
      if (!Carry(toDrawing, x, y)) return false;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  // One source pixel's ground, as a square.
  const double pixel = std::sqrt(plan.Placement.Width * plan.Placement.Height / (double(pixelWidth) * pixelHeight));
  // A 200 × 100 placement with 400 × 200 pixels gives sqrt(20000 / 80000) = 0.5. The negated test
  // refuses NaN as well as zero.
  if (!(pixel > 0) || !std::isfinite(pixel)) return false;
  // The small slack absorbs rounding noise: a quotient of 100.0000001 stays 100 pixels instead of
  // becoming 101.
  const double w = std::ceil((maxX - minX) / pixel - 1e-6), h = std::ceil((maxY - minY) / pixel - 1e-6);
  // Bounded before the casts below, so that both sizes fit an int.
  if (!(w >= 1 && h >= 1 && w < 1e5 && h < 1e5)) return false;
  grid->MinX = minX;
  grid->MaxY = maxY;
  grid->Pixel = pixel;
  grid->Width = int(w);
  grid->Height = int(h);
  return true;
}

}  // namespace

QString NorthUpFileName(const QString& original) {
  // Always PNG: its alpha channel leaves the corners outside the ground
  // clear, so neighbouring rasters are not covered by them.
  const QFileInfo info(original);
  // Only the last suffix goes: "a.b.jpg" becomes "a.b_north.png".
  return info.path() + u'/' + info.completeBaseName() + QStringLiteral("_north.png");
}

bool NorthUpGridOf(const TPlannedRaster& plan, int pixelWidth, int pixelHeight, TNorthUpGrid* grid) {
  Transforms transforms;
  // Both directions must prepare although the grid uses one, so a grid is refused wherever
  // WarpNorthUp would refuse its transforms.
  return transforms.Prepare(plan) && GridWith(transforms.toDrawing, plan, pixelWidth, pixelHeight, grid);
}

bool WarpNorthUp(const TPlannedRaster& plan, int pixelWidth, int pixelHeight, TRas* warped, QString* error) {
  Transforms transforms;
  TNorthUpGrid grid;
  if (!transforms.Prepare(plan) || !GridWith(transforms.toDrawing, plan, pixelWidth, pixelHeight, &grid)) {
    if (error) *error = QStringLiteral("the raster's footprint cannot be carried into the drawing's system");
    return false;
  }
  const TRasterRequest& r = plan.Request;
  const double colsPerUnit = pixelWidth / r.W, rowsPerUnit = pixelHeight / r.H;
  TWarpMapping mapping;
  mapping.ToSource = [&](int count, double* x, double* y, int* ok) {
    for (int i = 0; i < count; ++i) {
      if (!ok[i] || !Carry(transforms.toService, x[i], y[i])) {
        ok[i] = 0;
        continue;
      }
      x[i] = (x[i] - r.MinX) * colsPerUnit;
      // Rows count down from the top edge: with MinY 0, H 100 and 200 rows, north 75 falls on row
      // 50.
      y[i] = (r.MinY + r.H - y[i]) * rowsPerUnit;
    }
  };
  mapping.FromSource = [&](int count, double* x, double* y, int* ok) {
    for (int i = 0; i < count; ++i) {
      x[i] = r.MinX + x[i] / colsPerUnit;
      y[i] = r.MinY + r.H - y[i] / rowsPerUnit;
      // The pixel becomes service coordinates first, as the transform expects; a point already
      // marked as failed stays so.
      if (!ok[i] || !Carry(transforms.toDrawing, x[i], y[i])) ok[i] = 0;
    }
  };
  const QString target = NorthUpFileName(plan.FileName);
  if (!WarpToNorthUp(plan.FileName, target, grid, mapping, error)) return false;
  TRas ras;
  ras.X = grid.MinX;
  // Measured down from the top because the height was rounded up: with a box from 39 to 100 and
  // pixels of 2, 31 rows put the bottom at 38.
  ras.Y = grid.MaxY - grid.Height * grid.Pixel;
  ras.Width = grid.Width * grid.Pixel;
  ras.Height = grid.Height * grid.Pixel;
  ras.Rotation = 0;
  ras.SkewAngle = 0;
  ras.PixelWidth = grid.Width;
  ras.PixelHeight = grid.Height;
  ras.FileName = target;
  *warped = ras;
  return true;
}

}  // namespace rastrel
