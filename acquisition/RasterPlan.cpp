/*
 * Turns a request into a finished plan, and the plan into the records used once the raster's file
 * is there. PlanRaster works in a fixed order (rectangle, placement, pixel size, error check, file
 * name, address), as later steps read what earlier ones stored. The record functions then copy
 * from the plan, with the file's own pixel counts where they can be read. SingleRasterRequest
 * comes before all this: it makes a request in the service's system from two drawing corners.
 */
#include "acquisition/RasterPlan.h"

#include <algorithm>
#include <cmath>

#include "acquisition/RequestUrl.h"
#include "acquisition/TileFileName.h"
#include "base/Messages.h"
#include "crs/TransformEngine.h"
#include "imaging/ImageProbe.h"

namespace rastrel {

// The smaller pixel side is the unit, so the stricter figure counts: 100 by 50 units at 200 by 200
// pixels give sides of 0.5 and 0.25, and a residual of 0.1 becomes 0.4 pixels.
double PlacementErrorPx(const TPlacement& placement, const TPixelSize& pixels, const TRasterRequest& request,
                        const TCarriedOutline& outline) {
  if (pixels.Width < 1 || pixels.Height < 1) return 0;
  const double pixel = std::min(placement.Width / pixels.Width, placement.Height / pixels.Height);
  if (!(pixel > 0)) return 0;
  return PlacementResidual(placement, request, outline) / pixel;
}

bool PlanRaster(const TMapService& service, const QString& drawingCrs, const QString& folder,
                const TRasterRequest& request, TPlannedRaster* plan, QString* error) {
  // Built in a local, so `*plan` stays untouched on every failing return.
  TPlannedRaster p;
  p.Request = request.TileMode ? TileBounds(service, request.Column, request.Row) : request;
  bool angular = false;
  TCarriedOutline outline;
  if (!PlaceRectangle(service, drawingCrs, p.Request, &p.Placement, &angular, &outline)) {
    if (error) *error = Msg(QStringLiteral("PlacementFailed"), QStringLiteral("Nie można przeliczyć położenia rastra."));
    return false;
  }
  p.Pixels = RasterPixelSize(service, p.Request, p.Placement.Width, p.Placement.Height);
  p.PlacementErrorPx = PlacementErrorPx(p.Placement, p.Pixels, p.Request, outline);
  if (p.PlacementErrorPx > kMaxPlacementErrorPx) {
    // Large rasters across systems: the footprint bends away from a
    // rectangle kept at its lower-left corner.
    const TPlacement fitted = FitPlacementLeastSquares(p.Request, outline);
    // The fit changes width and height, so the pixel size is worked out again and the new error is
    // measured in the new pixels.
    const TPixelSize pixels = RasterPixelSize(service, p.Request, fitted.Width, fitted.Height);
    const double fittedError = PlacementErrorPx(fitted, pixels, p.Request, outline);
    // Placement, pixels and error change together or not at all; a fit that is no better leaves
    // the corner placement.
    if (std::isfinite(fittedError) && fittedError < p.PlacementErrorPx) {
      p.Placement = fitted;
      p.Pixels = pixels;
      p.PlacementErrorPx = fittedError;
    }
    // Judged on whichever placement was kept: an error of 0.8 brought down to 0.3 clears the flag,
    // one brought down to 0.6 keeps the fit and still sets it.
    p.NeedsNorthUp = !(p.PlacementErrorPx <= kMaxPlacementErrorPx);
  }
  // Box numbers in the name carry decimals when the service's system is in
  // degrees (also when no transformation ran) or the placement's
  // transformation worked in degrees.
  p.FileName = BuildTileFileName(service, folder, p.Request, angular || SystemInDegrees(service.ServiceCrs), error);
  if (p.FileName.isEmpty()) return false;
  // Needs the final pixel counts, so it must follow the choice between the two placements.
  p.Url = BuildRequestUrl(service, p.Request, p.Pixels.Width, p.Pixels.Height);
  p.EncodedUrl = EncodeRequestUrl(p.Url);
  p.ServiceCrs = service.ServiceCrs;
  p.DrawingCrs = drawingCrs;
  p.ServiceTitle = service.Title;
  p.Attribution = service.Attribution;
  *plan = p;
  return true;
}

TRas RasterRecordOf(const TPlannedRaster& plan) {
  TRas ras;
  ras.X = plan.Placement.X;
  ras.Y = plan.Placement.Y;
  ras.Width = plan.Placement.Width;
  ras.Height = plan.Placement.Height;
  ras.Rotation = plan.Placement.Rotation;
  ras.SkewAngle = 0;
  ras.PixelWidth = plan.Pixels.Width;
  ras.PixelHeight = plan.Pixels.Height;
  ras.FileName = plan.FileName;
  ras.ServiceTitle = plan.ServiceTitle;
  return ras;
}

// When the file's size cannot be read, the planned counts stay. The placed width and height never
// change here, so a file of 256 pixels where 512 were planned has pixels twice as large in the
// drawing.
TRas FetchedRasterRecord(const TPlannedRaster& plan) {
  TRas ras = RasterRecordOf(plan);
  int width = 0, height = 0;
  if (ProbeImageSize(plan.FileName, &width, &height)) {
    ras.PixelWidth = width;
    ras.PixelHeight = height;
  }
  return ras;
}

TOutputRaster OutputRasterOf(const TPlannedRaster& plan, const TRas& record) {
  TOutputRaster out;
  out.FileName = record.FileName;
  out.X = record.X;
  out.Y = record.Y;
  out.Width = record.Width;
  out.Height = record.Height;
  out.Rotation = record.Rotation;
  out.PixelWidth = record.PixelWidth;
  out.PixelHeight = record.PixelHeight;
  out.DrawingCrs = plan.DrawingCrs;
  out.HasMapRect = plan.Request.W > 0 && plan.Request.H > 0;
  out.MapMinX = plan.Request.MinX;
  out.MapMinY = plan.Request.MinY;
  out.MapWidth = plan.Request.W;
  out.MapHeight = plan.Request.H;
  out.ServiceCrs = plan.ServiceCrs;
  out.ServiceTitle = plan.ServiceTitle;
  return out;
}

bool SingleRasterRequest(const TMapService& service, const QString& drawingCrs, double x1, double y1, double x2,
                         double y2, TRasterRequest* request) {
  // All four corners are carried, because the rectangle may come out turned. Turned by 45 degrees,
  // the diagonal from (0, 0) to (10, 10) alone would give a box of no width; the other two corners
  // restore its 14.14.
  double xs[4] = {x1, x2, x2, x1};
  double ys[4] = {y1, y1, y2, y2};
  const TPreparedTransform toService = PrepareTransform(drawingCrs, service.ServiceCrs, true);
  for (int i = 0; i < 4; ++i) {
    // Carry takes the northing first and overwrites both values in place.
    double north = ys[i], east = xs[i];
    if (!toService.Carry(north, east) || !std::isfinite(north) || !std::isfinite(east)) return false;
    xs[i] = east;
    ys[i] = north;
  }
  const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
  const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
  TRasterRequest r;
  r.Column = 0;
  r.Row = 0;
  r.TileMode = false;
  r.MinX = *minX;
  r.MinY = *minY;
  r.W = *maxX - *minX;
  r.H = *maxY - *minY;
  *request = r;
  return true;
}

}  // namespace rastrel
