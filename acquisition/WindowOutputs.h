#pragma once
// The outputs of the window's fetch that stand on the plan: the world file
// with the system files beside it, and the north-up copy of a raster the
// change of system turns. Failures here do not stop a walk: the world file's
// are logged, the copy's are shown, and the raster goes on without them.
#include <QString>

#include "acquisition/RasterPlan.h"
#include "acquisition/SystemFiles.h"
#include "base/RasterOutput.h"
#include "raster/RasterAttach.h"

namespace rastrel {

// "Zapisuj georeferencje &WordFile": the world file and, beside it, the
// system of the placement (".aux.xml", ".prj" when asked). A failure is
// logged and the raster still goes into the drawing.
class GeoreferenceOutput : public IRasterOutput {
 public:
  // `texts`, when given, keeps the system's texts for the run's next raster.
  GeoreferenceOutput(QString crs, QString attribution, bool prj, TSystemTexts* texts = nullptr)
      : crs_(std::move(crs)), attribution_(std::move(attribution)), prj_(prj), texts_(texts) {}
  bool Begin(QString*) override { return true; }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString*) override { return true; }

 private:
  QString crs_, attribution_;
  bool prj_;
  TSystemTexts* texts_;
};

// Hands `next` the raster as it is, or, where the drawing's system turns it
// and the CAD program cannot turn images (or the options or the footprint
// ask), its north-up copy with its own georeference. A copy `next` lists
// already is not made again.
class NorthUpOutput : public IRasterOutput {
 public:
  struct TChoice {
    bool NorthUp = false;           // warp every turned raster
    RotationSupport RastersRotate;  // empty: the CAD program turns images
    bool WritePrj = false;
    std::function<bool(const QString&)> Listed;  // empty: nothing is listed
    TSystemTexts* SystemTexts = nullptr;         // the run's, for the copy's georeference
  };
  NorthUpOutput(const TPlannedRaster& plan, TChoice choice, IRasterOutput& next)
      : plan_(plan), choice_(std::move(choice)), next_(next) {}
  bool Begin(QString* error) override { return next_.Begin(error); }
  bool Accept(const TOutputRaster& raster, QString* error) override;
  bool End(QString* error) override { return next_.End(error); }

 private:
  const TPlannedRaster& plan_;
  TChoice choice_;
  IRasterOutput& next_;
};

}  // namespace rastrel
