#include "placement/RasterAttach.h"

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "cadlink/LinkState.h"
#include "placement/PlacementFamilies.h"
#include "platform/Codepage.h"
#include "raster/RasterAttach.h"

namespace rastrel::placement {

int AttachToOpenDrawing(TRas& ras) {
  const auto attach = PlacementFamilyOf(Zt().platform).attach;
  // AutoCAD R14 and unknown codes: nothing is sent.
  return attach ? attach(ras) : kAttachFailed;
}

bool PlatformRotatesRasters() {
  const auto rotates = PlacementFamilyOf(Zt().platform).rotatesRasters;
  return rotates ? rotates() : true;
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

RasterAttacher CadRasterAttacher() {
  return [](TRas& ras) { return AttachToOpenDrawing(ras) == kAttached; };
}

}  // namespace rastrel::placement
