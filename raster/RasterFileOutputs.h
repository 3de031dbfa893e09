#pragma once
// Outputs that write a file beside every raster of a run: its world file,
// its coordinate system, its one-image DXF drawing.
#include <utility>

#include "base/RasterOutput.h"
#include "raster/RasterRecord.h"
#include "raster/RasterSrs.h"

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

// RASTER.aux.xml (and, asked for, RASTER.prj) beside each raster: the
// system of its world file, which GIS programs read beside it.
class SystemFilesOutput : public IRasterOutput {
 public:
  SystemFilesOutput(TRasterSrs srs, bool prj) : srs_(std::move(srs)), prj_(prj) {}
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }

 private:
  TRasterSrs srs_;
  bool prj_;
};

// "<image without extension>.dxf" beside each raster.
class RasterDxfOutput : public IRasterOutput {
 public:
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }
};

}  // namespace rastrel
