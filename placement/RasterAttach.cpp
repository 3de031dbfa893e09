#include "placement/RasterAttach.h"

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "cadlink/LinkState.h"
#include "placement/Families.h"
#include "placement/RasterInventory.h"
#include "platform/Codepage.h"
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

QString AttachPathRefusal(const QString& path, PathRoute route) {
  // A control character would end the script's line or the file's value,
  // a character outside the code page would arrive as "?": either way the
  // CAD program would look for another file.
  if (HasControlCharacter(path))
    return Msg(QStringLiteral("AttachPathControl"),
               QStringLiteral("Ścieżka rastra zawiera znak końca wiersza lub inny znak sterujący, więc nie może być "
                              "przekazana do programu CAD. Raster nie został wstawiony:#13%s"))
        .replace(QStringLiteral("%s"), ControlCharactersShown(path));
  if (route == PathRoute::AnsiCodePage && !AnsiCanCarry(path))
    return Msg(QStringLiteral("AttachPathCodePage"),
               QStringLiteral("Ścieżka rastra zawiera znaki spoza strony kodowej %2, w której program CAD ją "
                              "otrzymuje. Raster nie został wstawiony:#13%1"))
        .arg(path, AnsiCodePageName());
  return {};
}

bool AcceptAttachPath(const QString& path, PathRoute route) {
  const QString refusal = AttachPathRefusal(path, route);
  if (refusal.isEmpty()) return true;
  ShowError(refusal);
  return false;
}

void InstallRasterAttacher() {
  SetRasterAttacher([](TRas& ras) { return placement::AttachRasterToDrawing(ras) == kAttached; });
  SetRotationSupport(PlatformRotatesRasters);
}

}  // namespace rastrel::placement
