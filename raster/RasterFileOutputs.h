#pragma once
// Outputs that write a file beside every raster of a run: its world file,
// its one-image DXF drawing.
#include "base/RasterOutput.h"
#include "raster/RasterRecord.h"

namespace rastrel {

// The placement of an output record as the raster record world files and
// the CAD side take.
TRas RasterRecordOfOutput(const TOutputRaster& raster);

class WorldFileOutput : public IRasterOutput {
 public:
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }
};

// "<image without extension>.dxf" beside each raster.
class RasterDxfOutput : public IRasterOutput {
 public:
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }
};

}  // namespace rastrel
