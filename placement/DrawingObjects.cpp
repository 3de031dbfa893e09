/*
 * Reads collection counts over the CAD link and writes a raster to a uniquely named DXF file,
 * reporting failure through an empty result.
 */
#include "placement/DrawingObjects.h"

#include "cadlink/Connection.h"
#include "cadlink/Exchange.h"
#include "raster/RasterDxf.h"

namespace rastrel::placement {

std::optional<int> ObjectCount(const hostbus::ObjectRef& collection) {
  const hostbus::CallResult r = ztGet(collection, QStringLiteral("Count"));
  bool ok = false;
  // A failed call leaves ok false and so gives nothing, while a real count of 0 is returned as 0.
  const int n = r.Ok() ? r.value.toInt(&ok) : 0;
  return ok ? std::optional<int>(n) : std::nullopt;
}

QString WriteTemporaryRasterDxf(const TRas& ras) {
  const QString base = ztUniqueTempName();
  if (base.isEmpty()) return {};
  const QString dxf = base + QStringLiteral(".dxf");
  if (!WriteRasterDxf(dxf, ras.FileName, ras.PixelWidth, ras.PixelHeight, double(ras.X), double(ras.Y),
                      double(ras.Width), double(ras.Height), double(ras.Rotation)))
    return {};
  return dxf;
}

}  // namespace rastrel::placement
