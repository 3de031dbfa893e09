// CorelDRAW: the image file is imported linked and sized into its box; the
// program places it unrotated.
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/LinkState.h"
#include "placement/AttachScripts.h"
#include "placement/Families.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"

namespace rastrel::placement::corel {

using hostbus::CallResult;
using hostbus::ObjectRef;

// The record gets its CadObject only after import and sizing have succeeded; an earlier return
// leaves it unchanged.
int Attach(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::Automation)) return kAttachFailed;
  ZtLinkScope link;
  const ZtState& z = Zt();
  const CallResult made = ztCall(z.objects.app, QStringLiteral("CreateStructImportOptions"));
  const ObjectRef options = made.Ok() && made.IsObject() ? made.Object() : ObjectRef{};
  // The options must be complete before ImportEx receives them. LinkBitmapExternally at -1,
  // automation's true, keeps the image a link.
  if (options.IsNull() || !ztPut(options, QStringLiteral("Mode"), 0) ||
      !ztPut(options, QStringLiteral("CombineMultilayerBitmaps"), -1) ||
      !ztPut(options, QStringLiteral("LinkBitmapExternally"), -1) || !ztPut(options, QStringLiteral("MaintainLayers"), -1))
    return kAttachFailed;
  const ObjectRef layer = ztGetObject(z.objects.doc, QStringLiteral("ActiveLayer"));
  const CallResult filter =
      ztCall(layer, QStringLiteral("ImportEx"), {ras.FileName, 772, hostbus::ObjectValue(options)});
  // ImportEx only hands back a filter object; its Finish completes the import, so ActiveShape is
  // read after it.
  if (!filter.Ok() || !filter.IsObject() || !ztCall(filter.Object(), QStringLiteral("Finish")).Ok()) return kAttachFailed;
  const ObjectRef shape = ztGetObject(z.objects.doc, QStringLiteral("ActiveShape"));
  // Unrotated, between the raster's lower-left and upper-right corners.
  const DiagonalBox b = DiagonalOf(ras);
  // A rotated raster's diagonal can run left or down, while the box needs its lowest corner and
  // positive sizes. Corners (100, 50) and (80, 90) give x 80, y 50, width 20, height 40.
  const double x = std::min(b.x1, b.x2), y = std::min(b.y1, b.y2);
  if (shape.IsNull() ||
      !ztCall(shape, QStringLiteral("SetBoundingBox"), {x, y, std::abs(b.x2 - b.x1), std::abs(b.y2 - b.y1), 0, 5}).Ok())
    return kAttachFailed;
  ras.CadObject = hostbus::ObjectValue(shape);
  // The result is ignored: the image is already placed, so a failed deselection does not change
  // the outcome.
  ztPut(shape, QStringLiteral("Selected"), 0);
  return kAttached;
}

}  // namespace rastrel::placement::corel

namespace rastrel::placement {

TPlacementFamily CorelRasters(TCadPlatform) {
  return {corel::Attach, nullptr, [] { return false; }, nullptr};
}

}  // namespace rastrel::placement
