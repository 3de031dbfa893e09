/*
 * Collects the rasters of a walk into a mosaic and attaches the resulting chunks to the drawing.
 * The constructor opens the mosaic and registers the object as the context's JoinedOutput, and
 * Accept then feeds it raster by raster. The first failure is remembered in failure_, which blocks
 * later rasters and makes Finish give up before anything is attached. Finish closes the mosaic,
 * then attaches each chunk directly when both systems match, or as a warped copy when they differ.
 */
#include "acquisition/WalkMosaic.h"

#include "acquisition/NorthUp.h"
#include "acquisition/Placement.h"
#include "acquisition/RasterPlan.h"
#include "crs/SystemWkt.h"
#include "placement/AttachmentOutput.h"
#include "raster/WorldFile.h"

namespace rastrel {
namespace {

TMosaicOptions WalkMosaicOptions(const QString& folder, const QString& serviceCrs, const QString& attribution) {
  TMosaicOptions o;
  o.MosaicFolder = folder;
  o.MaxChunkPixels = kMosaicChunkPixels;
  o.Wkt = SystemWkt(serviceCrs);  // the mosaic is in the service's system
  o.Attribution = attribution;
  return o;
}

}  // namespace

TWalkMosaic::TWalkMosaic(TWorkflowContext& context)
    : context_(context), mosaic_(WalkMosaicOptions(context.LastOutputFolder, context.ActiveService.ServiceCrs,
                                 context.ActiveService.Attribution)) {
  QString why;
  // A failed start cannot be returned from a constructor, so it is kept; the object still
  // registers, and Accept refuses each raster until Finish reports the reason.
  if (!Begin(&why)) failure_ = why;
  context_.JoinedOutput = this;
}

TWalkMosaic::~TWalkMosaic() {
  // Finish may have cleared the pointer already, and another output set since then must not be
  // wiped.
  if (context_.JoinedOutput == this) context_.JoinedOutput = nullptr;
}

bool TWalkMosaic::Accept(const TOutputRaster& raster, QString* error) {
  if (!failure_.isEmpty()) return false;
  if (mosaic_.Accept(raster, error)) return true;
  // `error` must not be null here, since its text is what Finish reports later.
  failure_ = *error;
  return false;
}

bool TWalkMosaic::Finish(QString* error) {
  // Unregistered before any outcome is known, so the context no longer points here even when
  // Finish fails.
  context_.JoinedOutput = nullptr;
  if (!failure_.isEmpty()) {
    *error = failure_;
    return false;
  }
  // The chunks are read only after End has succeeded.
  if (!End(error)) return false;
  const TMapService& service = context_.ActiveService;
  const bool turned = context_.DrawingCrs != service.ServiceCrs;
  // The chunks go to the CAD program as the window's rasters do.
  std::function<bool(const QString&)> listed;
  if (context_.NoAttachIfPresent)
    listed = [this](const QString& name) { return context_.AttachedIndex.Contains(context_.AttachedRasters, name); };
  placement::AttachmentOutput attach(context_.AttachRaster, context_.AttachedRasters, listed);
  for (const TMosaicChunk& c : mosaic_.Chunks()) {
    TRas ras;
    if (!turned) {
      ras.FileName = c.FileName;
      ras.X = c.MinX;
      ras.Y = c.MinY;
      ras.Width = c.Width;
      ras.Height = c.Height;
      ras.PixelWidth = c.PixelWidth;
      ras.PixelHeight = c.PixelHeight;
    } else {
      // The chunk as one raster of the service's system, laid out north-up
      // in the drawing's beside it.
      TPlannedRaster plan;
      // The chunk is described by its bounds in the service's system, not by a cell of the grid,
      // so no column or row is set.
      plan.Request.TileMode = false;
      plan.Request.MinX = c.MinX;
      plan.Request.MinY = c.MinY;
      plan.Request.W = c.Width;
      plan.Request.H = c.Height;
      plan.Pixels = {c.PixelWidth, c.PixelHeight};
      plan.FileName = c.FileName;
      plan.ServiceCrs = service.ServiceCrs;
      plan.DrawingCrs = context_.DrawingCrs;
      plan.ServiceTitle = service.Title;
      QString why;
      // The placement has to be computed first because the warp receives it within the plan. If
      // PlaceRectangle fails, `why` is still empty and the general message is used.
      if (!PlaceRectangle(service, context_.DrawingCrs, plan.Request, &plan.Placement) ||
          !WarpNorthUp(plan, c.PixelWidth, c.PixelHeight, &ras, &why)) {
        *error = why.isEmpty() ? QStringLiteral("the mosaic cannot be carried into the drawing's system") : why;
        return false;
      }
      // The copy's own georeference, whatever the world-file option says.
      if (WriteWorldFile(ras, &why) == kWorldFileFailed) {
        *error = QStringLiteral("cannot write the world file ") + why;
        return false;
      }
    }
    // From here both cases are alike: `ras` holds either the chunk itself or its north-up copy,
    // placed in the drawing's system.
    TOutputRaster chunk;
    chunk.FileName = ras.FileName;
    chunk.X = ras.X;
    chunk.Y = ras.Y;
    chunk.Width = ras.Width;
    chunk.Height = ras.Height;
    chunk.Rotation = ras.Rotation;
    chunk.PixelWidth = ras.PixelWidth;
    chunk.PixelHeight = ras.PixelHeight;
    chunk.ServiceTitle = service.Title;
    attach.Accept(chunk, error);
  }
  return true;
}

}  // namespace rastrel
