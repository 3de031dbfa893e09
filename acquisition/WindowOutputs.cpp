/*
 * Writes georeference files beside a raster and decides whether the raster or a north-up copy goes
 * on to the next output. NorthUpOutput passes an unturned raster straight through; otherwise it
 * may warp a copy, georeference it through a temporary GeoreferenceOutput and hand that on.
 */
#include "acquisition/WindowOutputs.h"

#include "acquisition/NorthUp.h"
#include "acquisition/SystemFiles.h"
#include "base/Log.h"
#include "base/Messages.h"
#include "raster/RasterFileOutputs.h"
#include "raster/WorldFile.h"

namespace rastrel {

bool GeoreferenceOutput::Accept(const TOutputRaster& raster, QString*) {
  WriteWorldFile(RasterRecordOfOutput(raster));
  // The world file holds the placement, which is in the drawing's system.
  QString why;
  // A failure is only logged, and the result stays true so that the raster goes on.
  if (!WriteSystemFiles(raster.FileName, crs_, attribution_, prj_, &why, texts_))
    WriteLog(QStringLiteral("coordinate system not written beside %1: %2").arg(raster.FileName, why));
  return true;
}

bool NorthUpOutput::Accept(const TOutputRaster& raster, QString* error) {
  const TPlannedRaster& plan = plan_;
  const bool turned = plan.DrawingCrs != plan.ServiceCrs;
  // An empty RastersRotate counts as able to turn images.
  const bool rotates = !choice_.RastersRotate || choice_.RastersRotate();
  // Logged only when the footprint error alone forces the copy, since neither the option nor the
  // CAD program asked for it.
  if (turned && plan.NeedsNorthUp && !choice_.NorthUp && rotates)
    WriteLog(QStringLiteral("%1 attached north-up: as one rectangle it would be %2 pixels off")
                 .arg(plan.FileName)
                 .arg(plan.PlacementErrorPx, 0, 'f', 2));
  if (!turned || !(choice_.NorthUp || !rotates || plan.NeedsNorthUp)) return next_.Accept(raster, error);
  // Checked before the warp, so a copy already listed costs no work and `next_` is not called.
  if (choice_.Listed && choice_.Listed(NorthUpFileName(plan.FileName))) return true;
  TRas copy;
  QString why;
  if (!WarpNorthUp(plan, raster.PixelWidth, raster.PixelHeight, &copy, &why)) {
    WriteLog(QStringLiteral("north-up warp failed: %1 %2").arg(plan.FileName, why));
    ShowError(Msg(QStringLiteral("NorthUpFailed"), QStringLiteral("Nie można ułożyć rastra północą do góry: %s"))
                  .replace(QStringLiteral("%s"), why));
    if (error) *error = why;
    // After a failed warp `next_` receives nothing, not even the turned raster.
    return false;
  }
  TOutputRaster handed = OutputRasterOf(plan, copy);
  handed.ServiceTitle = copy.ServiceTitle;  // the copy goes in untitled, as it always has
  // The warped image needs its own georeference whatever the option says.
  GeoreferenceOutput(plan.DrawingCrs, plan.Attribution, choice_.WritePrj, choice_.SystemTexts).Accept(handed, nullptr);
  return next_.Accept(handed, error);
}

}  // namespace rastrel
