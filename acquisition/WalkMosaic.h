#pragma once
// A rectangle walk that joins its rasters ("Scal &rastry w jeden plik"):
// the tiles land in the output folder as always, but instead of attaching
// each one the walk hands them to the mosaic (in the service's system) and,
// once the walk is over, attaches its chunks (at most 10,000 × 10,000
// pixels each, side by side); where the drawing's system would turn them,
// their north-up copies in the drawing's system. A later walk over the same
// tiles writes the same names, so it replaces the mosaic it made and does
// not attach it a second time.
#include <QString>

#include "acquisition/WorkflowContext.h"
#include "imaging/MosaicOutput.h"

namespace rastrel {

inline constexpr int kMosaicChunkPixels = 10000;

class TWalkMosaic : public IRasterOutput {
 public:
  // Takes the walk's rasters until Finish or the end of the object,
  // whichever comes first.
  explicit TWalkMosaic(TWorkflowContext& context);
  ~TWalkMosaic() override;
  TWalkMosaic(const TWalkMosaic&) = delete;
  TWalkMosaic& operator=(const TWalkMosaic&) = delete;

  bool Begin(QString* error) override { return mosaic_.Begin(error); }
  // Keeps the first refusal for Finish.
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString* error) override { return mosaic_.End(error); }

  // After a walk that ended well: writes the mosaic and attaches its chunks
  // through the context's attachment. False with `error` set when the
  // mosaic cannot be made (the tiles stay where they are).
  bool Finish(QString* error);

 private:
  TWorkflowContext& context_;
  MosaicOutput mosaic_;
  QString failure_;
};

}  // namespace rastrel
