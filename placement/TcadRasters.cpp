// TurboCAD: the raster arrives as a one-image DXF drawing inserted as a file.
#include <QFile>
#include <optional>

#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "placement/DrawingObjects.h"
#include "placement/Families.h"
#include "placement/PlacementFamilies.h"
#include "placement/RasterAttach.h"

namespace rastrel::placement::tcad {

using hostbus::CallResult;
using hostbus::ObjectRef;

int Attach(TRas& ras) {
  if (!AcceptAttachPath(ras.FileName, PathRoute::AnsiCodePage)) return kAttachFailed;
  ZtLinkScope link;
  const QString dxf = WriteTemporaryRasterDxf(ras);
  if (dxf.isEmpty()) return kAttachFailed;
  const ObjectRef doc = Zt().objects.doc;
  ZtObjects& objects = Zt().objects;
  // The graphics collection is kept while the link is open.
  const ObjectRef graphics =
      objects.collection.IsNull() ? ztGetObject(doc, QStringLiteral("Graphics")) : objects.collection;
  if (Zt().linkOpen) objects.collection = graphics;
  const std::optional<int> before = ObjectCount(graphics);
  // TurboCAD reports errors for files it inserted all the same: an error
  // counts only when no graphic came.
  const bool inserted = ztCall(doc, QStringLiteral("InsertFile"), {dxf, 0}).Ok();
  QFile::remove(dxf);
  const std::optional<int> count = ObjectCount(graphics);
  const int n = count.value_or(0);
  // Without the graphic the raster cannot be known as attached.
  if (!count || n < 1) return kAttachFailed;
  if (!inserted && before && n <= *before) return kAttachFailed;
  const CallResult last = ztCall(graphics, QStringLiteral("Item"), {n - 1});
  if (!last.Ok() || !last.IsObject()) return kAttachFailed;
  const CallResult type = ztGet(last.Object(), QStringLiteral("Type"));
  if (!type.Ok()) return kAttachFailed;
  ras.TcadGraphicId = 0;
  if (type.value.toString() == QLatin1String("TCW90Image")) {
    const CallResult id = ztGet(last.Object(), QStringLiteral("id"));
    if (!id.Ok()) return kAttachFailed;
    ras.TcadGraphicId = id.value.toInt();
  }
  return kAttached;
}

}  // namespace rastrel::placement::tcad

namespace rastrel::placement {

TPlacementFamily TcadRasters(TCadPlatform) { return {tcad::Attach, nullptr, nullptr, nullptr}; }

}  // namespace rastrel::placement
