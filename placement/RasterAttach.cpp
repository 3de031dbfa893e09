#include "placement/RasterAttach.h"

#include "cadlink/LinkState.h"
#include "placement/Families.h"
#include "placement/RasterInventory.h"
#include "raster/RasterAttach.h"

namespace rastrel::placement {

int AttachRasterToDrawing(TRas& ras) {
  ApplyPlacementComparison();
  const ZtState& z = Zt();
  switch (z.platform) {
    case cad::kUstn7: return ustn::AttachBasic(ras);
    case cad::kUstn8:
      if (z.settings.useAxAuto) return ustn::AttachAutomation(ras);
      if (z.settings.useVbaMacro) return ustn::AttachVba(ras);
      return ustn::AttachBasic(ras);
    case cad::kAcad:
    case cad::kIcad: return acad::Attach(ras);
    case cad::kTcad: return tcad::Attach(ras);
    case cad::kDcad: return dcad::Attach(ras);
    case cad::kCorel: return corel::Attach(ras);
    default: return kAttachFailed;  // AutoCAD R14 and unknown codes: nothing is sent
  }
}

bool PlatformRotatesRasters() {
  const ZtState& z = Zt();
  switch (z.platform) {
    case cad::kUstn7: return false;
    case cad::kUstn8: return z.settings.useAxAuto || z.settings.useVbaMacro;
    case cad::kDcad:
    case cad::kCorel: return false;
    default: return true;
  }
}

void InstallRasterAttacher() {
  SetRasterAttacher([](TRas& ras) { return placement::AttachRasterToDrawing(ras) == kAttached; });
  SetRotationSupport(PlatformRotatesRasters);
}

}  // namespace rastrel::placement
