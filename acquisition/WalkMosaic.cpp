#include "acquisition/WalkMosaic.h"

#include <cmath>

#include "acquisition/FetchRaster.h"

namespace rastrel {

TWalkMosaic::TWalkMosaic(TWorkflowContext& context)
    : context_(context),
      attach_(context.AttachRaster),
      skipAttached_(context.NoAttachIfPresent),
      northUp_(context.NorthUpRasters),
      listedBefore_(context.AttachedRasters.size()),
      mosaic_(TMosaicOptions{.MosaicFolder = context.LastOutputFolder, .MaxChunkPixels = kMosaicChunkPixels}) {
  QString ignored;
  mosaic_.Begin(&ignored);
  // The tiles go into the mosaic, not into the drawing: every one of them
  // is taken, whether or not a walk before attached it.
  context_.NoAttachIfPresent = false;
  // One grid for all of them: rasters the drawing's system would turn are
  // laid out north-up.
  context_.NorthUpRasters = true;
  context_.AttachRaster = [this](TRas& ras) {
    if (!failure_.isEmpty()) return false;
    TOutputRaster out;
    out.FileName = ras.FileName;
    out.PixelWidth = ras.PixelWidth;
    out.PixelHeight = ras.PixelHeight;
    out.ServiceTitle = ras.ServiceTitle;
    // The records the pipeline attaches are north-up in the drawing's
    // system wherever they would be turned.
    out.HasMapRect = std::fabs(static_cast<double>(ras.Rotation)) < 1e-12;
    out.MapMinX = static_cast<double>(ras.X);
    out.MapMinY = static_cast<double>(ras.Y);
    out.MapWidth = static_cast<double>(ras.Width);
    out.MapHeight = static_cast<double>(ras.Height);
    QString why;
    if (!mosaic_.Accept(out, &why)) failure_ = why;
    return false;
  };
}

TWalkMosaic::~TWalkMosaic() { Restore(); }

void TWalkMosaic::Restore() {
  if (restored_) return;
  restored_ = true;
  context_.AttachRaster = attach_;
  context_.NoAttachIfPresent = skipAttached_;
  context_.NorthUpRasters = northUp_;
  // The tiles were listed by the pipeline but are not in the drawing.
  if (context_.AttachedRasters.size() > listedBefore_) {
    context_.AttachedRasters.resize(listedBefore_);
    context_.AttachedIndex.Forget();
  }
}

bool TWalkMosaic::Finish(QString* error) {
  Restore();
  if (!failure_.isEmpty()) {
    *error = failure_;
    return false;
  }
  if (!mosaic_.End(error)) return false;
  for (const TMosaicChunk& c : mosaic_.Chunks()) {
    if (skipAttached_ && context_.AttachedIndex.Contains(context_.AttachedRasters, c.FileName)) continue;
    TRas ras;
    ras.FileName = c.FileName;
    ras.X = c.MinX;
    ras.Y = c.MinY;
    ras.Width = c.Width;
    ras.Height = c.Height;
    ras.PixelWidth = c.PixelWidth;
    ras.PixelHeight = c.PixelHeight;
    ras.ServiceTitle = context_.ActiveService.Title;
    if (attach_) attach_(ras);
    context_.AttachedRasters.push_back(std::move(ras));
  }
  return true;
}

}  // namespace rastrel
