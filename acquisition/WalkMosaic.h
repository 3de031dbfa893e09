#pragma once
// A rectangle walk that joins its rasters ("Scal &rastry w jeden plik"):
// the tiles land in the output folder as always, but instead of attaching
// each one the walk hands them to the mosaic and, once the walk is over,
// attaches its chunks (at most 10,000 × 10,000 pixels each, side by side).
// A later walk over the same tiles writes the same names, so it replaces
// the mosaic it made and does not attach it a second time.
#include <QString>
#include <memory>

#include "acquisition/WorkflowContext.h"
#include "imaging/MosaicOutput.h"

namespace rastrel {

inline constexpr int kMosaicChunkPixels = 10000;

class TWalkMosaic {
 public:
  // Takes the context's attachment over until Finish or the end of the
  // object, whichever comes first.
  explicit TWalkMosaic(TWorkflowContext& context);
  ~TWalkMosaic();
  TWalkMosaic(const TWalkMosaic&) = delete;
  TWalkMosaic& operator=(const TWalkMosaic&) = delete;

  // After a walk that ended well: writes the mosaic and attaches its chunks
  // through the context's own attachment. False with `error` set when the
  // mosaic cannot be made (the tiles stay where they are).
  bool Finish(QString* error);

 private:
  void Restore();

  TWorkflowContext& context_;
  RasterAttacher attach_;
  bool skipAttached_;
  bool northUp_;
  size_t listedBefore_;
  MosaicOutput mosaic_;
  QString failure_;  // the first raster the mosaic refused
  bool restored_ = false;
};

}  // namespace rastrel
