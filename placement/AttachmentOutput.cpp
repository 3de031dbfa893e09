#include "placement/AttachmentOutput.h"

#include "cadlink/ZtInput.h"
#include "raster/RasterFileOutputs.h"

namespace rastrel::placement {

bool AttachmentOutput::Accept(const TOutputRaster& raster, QString*) {
  took_ = false;
  if (Listed(raster.FileName)) return true;
  // Listed whatever the attachment answered: a raster that went into the
  // drawing with a warning is there all the same.
  TRas record = RasterRecordOfOutput(raster);
  took_ = attach_ ? attach_(record) : false;
  attached_.push_back(std::move(record));
  return true;
}

BatchInsertion::BatchInsertion() { ztSetBatchMode(true); }

void BatchInsertion::End() {
  if (on_) ztSetBatchMode(false);
  on_ = false;
}

void BatchInsertion::Refresh() {
  ztSetBatchMode(false);
  ztSetBatchMode(true);
}

}  // namespace rastrel::placement
