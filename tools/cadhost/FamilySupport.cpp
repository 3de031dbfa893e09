/*
 * Converts between a raster given by size and angle and the drawing's image given by per-pixel
 * vectors, and adds such rasters to the host's drawing. AddRaster is the main path: it fills in a
 * missing pixel size, converts, stores, notes the entity in the history and then signals the
 * change. The other functions turn bus values and handles into plain numbers.
 */
#include "tools/cadhost/FamilySupport.h"

#include <cmath>

#include "platform/hostbus/HostValue.h"
#include "tools/cadhost/HostCore.h"

namespace rastrel::cadhost {

ImagePlacement ImageFromRaster(const PlacedRaster& r) {
  ImagePlacement im;
  im.file = r.file;
  im.x = r.x;
  im.y = r.y;
  // At least one pixel, since the sizes below are divided by these counts.
  im.pixelWidth = r.pixelWidth > 0 ? r.pixelWidth : 1;
  im.pixelHeight = r.pixelHeight > 0 ? r.pixelHeight : 1;
  // Lengths per pixel: width 200 over 100 pixels gives p = 2. Turned by 90 degrees, u becomes
  // about (0, 2) and v about (-q, 0).
  const double p = r.width / im.pixelWidth, q = r.height / im.pixelHeight;
  const double c = std::cos(r.rotation), s = std::sin(r.rotation);
  im.ux = p * c;
  im.uy = p * s;
  im.vx = -q * s;
  im.vy = q * c;
  return im;
}

PlacedRaster RasterFromImage(const ImagePlacement& im) {
  PlacedRaster r;
  r.file = im.file;
  r.x = im.x;
  r.y = im.y;
  r.width = im.Width();
  r.height = im.Height();
  r.rotation = im.Rotation();
  r.pixelWidth = im.pixelWidth;
  r.pixelHeight = im.pixelHeight;
  return r;
}

void ApplyHangingCreation(HostOptions& o) {
  if (!o.failMembers.contains(QStringLiteral("CreateObject"), Qt::CaseInsensitive)) return;
  o.progIds.clear();
  o.ddeServices.clear();
  o.noDde = true;
}

QString AddRaster(HostCore& core, PlacedRaster raster) {
  if (raster.pixelWidth <= 0 || raster.pixelHeight <= 0) {
    // An unreadable file gives an invalid size of -1 x -1, which ImageFromRaster turns into 1 x 1.
    const QSize size = core.ImagePixelSize(raster.file);
    raster.pixelWidth = size.width();
    raster.pixelHeight = size.height();
  }
  const QString handle = core.drawing().AddImage(ImageFromRaster(raster));
  core.Note(QStringLiteral("image"), QStringLiteral("%1 %2 at %3, %4 size %5 x %6 rotation %7")
                                         .arg(handle, raster.file)
                                         .arg(raster.x, 0, 'f', 6)
                                         .arg(raster.y, 0, 'f', 6)
                                         .arg(raster.width, 0, 'f', 6)
                                         .arg(raster.height, 0, 'f', 6)
                                         .arg(raster.rotation, 0, 'f', 8));
  core.DrawingChanged();
  return handle;
}

QVariant HostObject(const QString& path) { return QVariant::fromValue(hostbus::ObjectRef{QString(), path}); }

bool PointArgument(const QVariant& value, double* x, double* y, double* z) {
  QList<double> d;
  // With two numbers z becomes 0.
  if (!hostbus::ToDoubles(value, &d) || d.size() < 2) return false;
  *x = d[0];
  *y = d[1];
  *z = d.value(2);
  return true;
}

int EntityNumber(const QString& handle) {
  bool ok = false;
  // "1F" gives 31; text that is not hexadecimal or does not fit an int gives 0.
  const int n = handle.toInt(&ok, 16);
  return ok ? n : 0;
}

}  // namespace rastrel::cadhost
