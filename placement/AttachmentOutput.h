#pragma once
// The CAD program as an output of a run: each raster is attached unless the
// same file is in the drawing already (when asked), and listed beside the
// drawing's rasters whatever the CAD program answered.
#include <QString>
#include <functional>
#include <vector>

#include "base/RasterOutput.h"
#include "raster/RasterAttach.h"
#include "raster/RasterRecord.h"

namespace rastrel::placement {

class AttachmentOutput : public IRasterOutput {
 public:
  // `listed` tells whether a file is attached already; empty: every raster
  // is attached.
  AttachmentOutput(RasterAttacher attach, std::vector<TRas>& attached, std::function<bool(const QString&)> listed)
      : attach_(std::move(attach)), attached_(attached), listed_(std::move(listed)) {}
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }

  bool Listed(const QString& fileName) const { return listed_ && listed_(fileName); }
  // Whether the CAD program took the last raster handed over.
  bool Took() const { return took_; }

 private:
  RasterAttacher attach_;
  std::vector<TRas>& attached_;
  std::function<bool(const QString&)> listed_;
  bool took_ = false;
};

// Batch insertion in the CAD program for the length of a run.
class BatchInsertion {
 public:
  BatchInsertion();
  ~BatchInsertion() { End(); }
  void End();
  BatchInsertion(const BatchInsertion&) = delete;
  BatchInsertion& operator=(const BatchInsertion&) = delete;
  // Off and on again: the CAD program shows what was attached so far.
  void Refresh();

 private:
  bool on_ = true;
};

}  // namespace rastrel::placement
