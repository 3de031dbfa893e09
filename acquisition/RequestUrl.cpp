/*
 * Builds the address of a raster request and encodes it for sending. BuildRequestUrl leaves the
 * form of the address to the row of the service's kind, which fills the placeholders and, for WMS,
 * appends the query with box and size. The box order depends on the markers in the stored
 * parameters first and on the coordinate system second. EncodeRequestUrl comes last and once only,
 * since a second pass would encode its own percent signs.
 */
#include "acquisition/RequestUrl.h"

#include "acquisition/ServiceKindRequest.h"
#include "base/TextHelpers.h"
#include "crs/AxisOrder.h"

#include <QLocale>
#include <cmath>

namespace rastrel {

QString ReplaceUrlPlaceholders(const TMapService& service, int column, int row) {
  QString url = ReplaceAll(service.ServerUrl, QStringLiteral("$z"), QString::number(service.Level));
  url = ReplaceAll(url, QStringLiteral("$x"), QString::number(column));
  url = ReplaceAll(url, QStringLiteral("$y"), QString::number(row));
  if (url.contains(QStringLiteral("$q")))
    url = ReplaceAll(url, QStringLiteral("$q"), QuadKey(column, row, service.Level));
  return url;
}

// The parameters are compared in upper case, so "version=1.1.1" counts too. A system without a
// known axis order gets northing first.
bool WmsBoxEastingFirst(const TMapService& service) {
  const QString params = service.ServerUrlParams.toUpper();
  if (params.contains(QStringLiteral("VERSION=1.1.1")) || params.contains(QStringLiteral("SRS=")) ||
      params.contains(QStringLiteral("CRS:84")))
    return true;
  // Version 1.3.0 takes the box in the axis order of the system: northing
  // first for 2180 or 4326, easting first for Web Mercator or UTM.
  if (service.Projection.startsWith(QStringLiteral("EPSG:"))) {
    if (const auto northingFirst = EpsgNorthingFirst(service.Projection.mid(5))) return !*northingFirst;
  }
  return false;
}

// 0.5 reads back exactly from three decimals and stays in that form; 19.0625 does not and is
// written with all its digits.
QString BoxNumber(double value) {
  const QString fixed = FormatFixed(value, 3);
  if (fixed.toDouble() == value || !std::isfinite(value)) return fixed;
  // Shortest digits that read back as the same number, in fixed notation.
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString AppendWmsQuery(const TMapService& service, const QString& url, const TRasterRequest& r, int widthPx,
                       int heightPx) {
  QString out = url + (url.contains(u'?') ? u'&' : u'?') + service.ServerUrlParams;
  const auto f = [](double v) { return BoxNumber(v); };
  // For MinX 10, MinY 50, W 2 and H 1 the box is 10, 50, 12, 51 easting first and 50, 10, 51, 12
  // otherwise, each number with its decimals.
  if (WmsBoxEastingFirst(service))
    out += QStringLiteral("&bbox=") + f(r.MinX) + u',' + f(r.MinY) + u',' + f(r.MinX + r.W) + u',' + f(r.MinY + r.H);
  else
    out += QStringLiteral("&bbox=") + f(r.MinY) + u',' + f(r.MinX) + u',' + f(r.MinY + r.H) + u',' + f(r.MinX + r.W);
  out += QStringLiteral("&width=") + QString::number(widthPx) + QStringLiteral("&height=") + QString::number(heightPx);
  return out;
}

QString BuildRequestUrl(const TMapService& service, const TRasterRequest& request, int widthPx, int heightPx) {
  return ServiceKindRequestOf(service).Address(service, request, widthPx, heightPx);
}

QString EncodeRequestUrl(const QString& url) {
  static const char kHex[] = "0123456789ABCDEF";
  QString out;
  out.reserve(url.size() + 16);
  bool inQuery = false;
  // Works on bytes, not characters, so "ż" becomes its two UTF-8 bytes, "%C5%BC".
  const QByteArray utf8 = url.toUtf8();
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '?') inQuery = true;
    bool encode = b <= 0x20 || b == 0x7F || b >= 0x80;
    switch (b) {
      case '*': case '<': case '>': case '#': case '%': case '"': case '{': case '}':
      case '|': case '\\': case '^': case '[': case ']': case '`':
        encode = true;
        break;
      // A plus sign is encoded only ahead of the first question mark; in the query it goes out as
      // stored.
      case '+':
        encode = !inQuery;
        break;
      default:
        break;
    }
    if (encode) {
      out += u'%';
      out += QChar(kHex[b >> 4]);
      out += QChar(kHex[b & 15]);
    } else {
      out += QChar(b);
    }
  }
  return out;
}

}  // namespace rastrel
