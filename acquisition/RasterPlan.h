#pragma once
// Everything the fetch pipeline knows about a raster before it downloads:
// its rectangle, its place in the drawing, its image size, its file and
// its address. The pipeline downloads `Url`; `rastrel-cli plan` prints it.
#include <QString>

#include "acquisition/Placement.h"
#include "acquisition/TileGrid.h"
#include "base/RasterOutput.h"
#include "raster/RasterRecord.h"

namespace rastrel {

struct TPlannedRaster {
  TRasterRequest Request;  // with the cell's rectangle in tile mode
  TPlacement Placement;
  TPixelSize Pixels;
  QString FileName;        // full path
  QString Url;             // unencoded
  QString EncodedUrl;      // as sent
  QString ServiceCrs;      // the rectangle's system
  QString DrawingCrs;      // the placement's system
  QString ServiceTitle;    // the service's name for users
  QString Attribution;     // the provider's credit line, from the definition
  // How far the placement lies from the carried outline at worst, in
  // pixels; above half a pixel even after the least-squares fit the raster
  // is attached north-up (NorthUp.h), whatever the CAD program can turn.
  double PlacementErrorPx = 0;
  bool NeedsNorthUp = false;
};

// The largest placement error, in pixels, a raster is attached with.
inline constexpr double kMaxPlacementErrorPx = 0.5;

// In tile mode the rectangle is taken from TileBounds. False with `error`
// set when the placement fails or the file name is refused. A placement
// from the corners that is more than half a pixel off anywhere on the
// outline is replaced by the least-squares fit of the whole outline.
bool PlanRaster(const TMapService& service, const QString& drawingCrs, const QString& folder,
                const TRasterRequest& request, TPlannedRaster* plan, QString* error = nullptr);

// The placement's worst distance from the outline in pixels of the
// placed raster.
double PlacementErrorPx(const TPlacement& placement, const TPixelSize& pixels, const TRasterRequest& request,
                        const TCarriedOutline& outline);

// The record the pipeline fills for a planned raster (other fields empty).
TRas RasterRecordOf(const TPlannedRaster& plan);

// The record of a raster whose file is there: its pixel counts are the
// file's own (as its header gives them) rather than those asked for, for
// the world file and the CAD program.
TRas FetchedRasterRecord(const TPlannedRaster& plan);

// What the outputs of a run get for a planned raster whose file is there:
// `record` (FetchedRasterRecord) in the drawing, the request's rectangle in
// the service's system.
TOutputRaster OutputRasterOf(const TPlannedRaster& plan, const TRas& record);

// The free rectangle of a single-raster request for two picked corners:
// the corners carried into the service's system when the systems differ,
// and the box of the results. False when the transformation fails.
bool SingleRasterRequest(const TMapService& service, const QString& drawingCrs, double x1, double y1, double x2,
                         double y2, TRasterRequest* request);

}  // namespace rastrel
