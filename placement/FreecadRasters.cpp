// FreeCAD: each raster becomes an image plane made by Rastrel's bridge
// inside FreeCAD at the raster's corner, size and rotation, in the group of
// its map service; the bridge lists the planes the document holds. In batch
// mode the bridge makes the planes together when the batch ends.
#include "base/Messages.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "cadlink/ZtInput.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"
#include "placement/RasterInventory.h"

namespace rastrel::placement::freecad {

namespace {

using hostbus::CallResult;

int Attach(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::Automation)) return kAttachFailed;
  ZtLinkScope link;
  if (ztAttachAutomation() <= 0) return kAttachFailed;
  const CallResult r = ztCall(Zt().objects.app, QStringLiteral("Attach"),
                              {ras.FileName, double(ras.X), double(ras.Y), double(ras.Width), double(ras.Height),
                               double(ras.Rotation), ras.ServiceTitle, ztBlockState().batch});
  if (!r.Ok()) {
    ShowError(Msg(QStringLiteral("ZentrioAttachRasterError"), QStringLiteral("Błąd podczas wstawiania rastra: %s"))
                  .replace(QStringLiteral("%s"), r.message));
    return kAttachFailed;
  }
  ras.AttachName = ras.FileName;
  ras.CadHandle = r.value.toString();
  return kAttached;
}

// One row of the bridge's list: handle, file, x, y, width, height,
// rotation, pixel width and height, service.
bool RasterOfRow(const QVariant& row, TRas* ras) {
  const QVariantList v = row.toList();
  if (v.size() < 9) return false;
  bool ok[7] = {};
  ras->CadHandle = v[0].toString();
  ras->FileName = v[1].toString();
  ras->AttachName = ras->FileName;
  ras->X = v[2].toDouble(&ok[0]);
  ras->Y = v[3].toDouble(&ok[1]);
  ras->Width = v[4].toDouble(&ok[2]);
  ras->Height = v[5].toDouble(&ok[3]);
  ras->Rotation = v[6].toDouble(&ok[4]);
  ras->PixelWidth = v[7].toInt(&ok[5]);
  ras->PixelHeight = v[8].toInt(&ok[6]);
  for (bool b : ok)
    if (!b) return false;
  return !ras->FileName.isEmpty();
}

int Inventory(std::vector<TRas>& list, PixelCounts counts) {
  ZtLinkScope link;
  if (ztAttachAutomation() <= 0) return kInventoryFailed;
  const CallResult r = ztCall(Zt().objects.app, QStringLiteral("Inventory"));
  if (!r.Ok()) return kInventoryFailed;
  QList<TRas> found;
  for (const QVariant& row : r.value.toList()) {
    TRas ras;
    if (RasterOfRow(row, &ras)) found << ras;
  }
  MergeInventory(list, std::move(found), counts);
  return kInventoryDone;
}

}  // namespace

}  // namespace rastrel::placement::freecad

namespace rastrel::placement {

TPlacementFamily FreecadRasters(TCadPlatform) { return {freecad::Attach, freecad::Inventory, nullptr, nullptr}; }

}  // namespace rastrel::placement
