// TurboCAD: the raster arrives as a one-image DXF drawing inserted as a file.
#include <QFile>

#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "cadlink/LinkState.h"
#include "placement/Families.h"
#include "placement/RasterAttach.h"
#include "raster/RasterDxf.h"

namespace rastrel::placement::tcad {

using hostbus::CallResult;
using hostbus::ObjectRef;

int Attach(TRas& ras) {
  ZtLinkScope link;
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return kAttachFailed;
  const QString dxf = base + QStringLiteral(".dxf");
  if (!WriteRasterDxf(dxf, ras.FileName, ras.PixelWidth, ras.PixelHeight, double(ras.X), double(ras.Y),
                      double(ras.Width), double(ras.Height), double(ras.Rotation)))
    return kAttachFailed;
  const ObjectRef doc = Zt().objects.doc;
  // TurboCAD reports errors for files it inserted all the same.
  ztCall(doc, QStringLiteral("InsertFile"), {dxf, 0});
  QFile::remove(dxf);
  const ObjectRef graphics = ztGetObject(doc, QStringLiteral("Graphics"));
  const CallResult count = ztGet(graphics, QStringLiteral("Count"));
  bool ok = false;
  const int n = count.Ok() ? count.value.toInt(&ok) : 0;
  // Without the graphic the raster cannot be known as attached.
  if (!ok || n < 1) return kAttachFailed;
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
