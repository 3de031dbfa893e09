#include "services/GetMapSetup.h"

#include <QUrl>
#include <cmath>

#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"

namespace rastrel {

QString CapabilitiesRequestUrl(const QString& typed, bool version111) {
  QString url = typed;
  // Dropped so that the separator test below sees a bare address: "host/wms?" gets its "?" back,
  // while "host/wms?map=a" is continued with "&".
  if (url.endsWith(u'?')) url.chop(1);
  const QString lower = url.toLower();
  if (!lower.contains(u"request=getcapabilities") && !lower.contains(u"service=wms")) {
    url += url.contains(u'?') ? u'&' : u'?';
    url += QStringLiteral("Request=GetCapabilities&Service=WMS");
  }
  if (version111) url += QStringLiteral("&Version=1.1.1");
  return url;
}

QString ComposeGetMapQuery(const TGetMapChoice& c) {
  const QString version = c.ServerVersion.isEmpty() ? QStringLiteral("1.1.1") : c.ServerVersion;
  QString q = QStringLiteral("service=WMS&request=GetMap&");
  q += QStringLiteral("version=") + version + u'&';
  q += (version == u"1.1.1" ? QStringLiteral("SRS=") : QStringLiteral("CRS=")) + c.Crs + u'&';
  // A name is one value of a list: a "," "&" "=" "#" "+" "%" or blank in it
  // would split the list or the query, so each is percent-encoded.
  const auto encoded = [](const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << QString::fromLatin1(QUrl::toPercentEncoding(n, ":/@!$'()*;"));
    return out.join(u',');
  };
  q += QStringLiteral("layers=") + encoded(c.LayerNames) + u'&';
  q += QStringLiteral("format=") + c.Format + u'&';
  q += QStringLiteral("styles=") + encoded(c.StyleNames);
  if (c.Transparent) q += QStringLiteral("&TRANSPARENT=TRUE");
  const quint32 bg = c.BackgroundRgb & 0xFFFFFF;
  if (bg != 0xFFFFFF) q += QStringLiteral("&BGCOLOR=0x") + QStringLiteral("%1").arg(bg, 6, 16, QLatin1Char('0')).toUpper();
  return q;
}

int TilePixelsForLimits(int w, int h) {
  if (w < 1 || h < 1) return 256;
  // Both sides must hold the size, so the smaller limit decides: 4000 x 600 gives 512, and 200 x
  // 300 falls through to 200.
  for (int size : {2048, 1024, 512, 256})
    if (w >= size && h >= size) return size;
  return std::min(w, h);
}

double ScaleToTileWidth(double scale, int tilePixels, bool metric) {
  // At scale 10000 a pixel covers 2.8 m, so 256 pixels cover 716.8 m, or about 0.00644 degrees
  // after the conversion below.
  const double metres = scale * 0.00028 * tilePixels;
  return metric ? metres : metres * 180.0 / 20037508.342789243077;
}

namespace {
// Rounding to the nearest whole number, halves to even.
double RoundEven(double v) { return std::nearbyint(v); }
}  // namespace

namespace {
// The smallest round width strictly above `e` metres: 1, 1.2, 1.5, 2, 2.5,
// 3, 4, 5, 6 or 8 times a power of ten.
double RoundWidthAbove(double e) {
  static const double kSteps[] = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
  const double decade = std::pow(10.0, std::floor(std::log10(e)));
  for (double step : kSteps)
    if (step * decade > e) return step * decade;
  return 10 * decade;
}
}  // namespace

double TileExtentForScales(double sMin, double sMax, int tilePixels, bool metric) {
  static const double kMetres[] = {100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000};
  static const double kDegrees[] = {0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1};
  const double* c = metric ? kMetres : kDegrees;
  const int count = metric ? 9 : 7;
  const int start = 2;  // 1000 m or 0.01 degrees
  const double eMin = sMin > 0 ? ScaleToTileWidth(sMin, tilePixels, metric) : 0;
  const double eMax = sMax > 0 ? ScaleToTileWidth(sMax, tilePixels, metric) : 0;
  double x = 0;
  // A finest scale in metres: tiles whose pixels are just coarser than the
  // layer's finest, not the first of the candidates from 1000 m (which
  // gave 3.9 m pixels for a layer of 1 m). Servers that measure scales at
  // 72 dpi (MapServer's default) take a pixel for 1.26 times its 0.28 mm:
  // with that margin they still draw the layer.
  constexpr double kDpiMargin = 0.0254 / 72 / 0.00028;
  if (metric && eMin > 0 && (eMax == 0 || eMin <= eMax)) {
    x = RoundWidthAbove(eMin * kDpiMargin);
    if (eMax > 0 && x >= eMax) x = RoundEven((eMin + eMax) / 2);
    return x;
  }
  if (eMin > 0 && eMax == 0) {
    for (int i = start; i < count && x == 0; ++i)
      if (c[i] > eMin) x = c[i];
    if (x < eMin) x = metric ? RoundEven(eMin) + 1 : eMin;
  } else if (eMin == 0 && eMax > 0) {
    for (int i = start; i >= 0 && x == 0; --i)
      if (c[i] < eMax) x = c[i];
    // No candidate below a small e_max leaves 0, an extent no definition
    // can use: the largest width the scale allows is taken instead.
    if (x == 0 || x > eMax) x = metric && eMax >= 1 ? std::trunc(eMax) : eMax;
  } else if (eMin > 0 && eMax > 0) {
    if (eMin <= eMax) {
      // Rounded in metres only: a whole number of degrees would be 0 or 1.
      x = metric ? RoundEven((eMin + eMax) / 2) : (eMin + eMax) / 2;
      bool found = false;
      for (int i = start; i < count && !found; ++i)
        if (c[i] > eMin && c[i] < eMax) x = c[i], found = true;
      for (int i = start; i >= 0 && !found; --i)
        if (c[i] > eMin && c[i] < eMax) x = c[i], found = true;
    }
  } else {
    x = metric ? 1000 : 0.01;
  }
  return x;
}

bool IsMetricCrs(const QString& crs) {
  if (crs == u"EPSG:2180") return true;
  const QString code = crs.startsWith(QLatin1String("EPSG:")) ? crs.mid(5) : crs;
  const QString source = SystemNameForCode(code);
  const QString target = SystemNameForCode(QStringLiteral("2180"));
  if (source.isEmpty() || target.isEmpty()) return true;
  // The pair with 2180 is prepared only to get at the source system's definition; nothing is
  // transformed here. A pair that cannot be prepared counts as metric, like an unknown code.
  const TPreparedTransform transform = PrepareTransform(source, target, true);
  if (!transform.Valid()) return true;
  const QString definition = transform.SourceDefinition();
  return definition.isEmpty() || definition.contains(u"+units=m");
}

QString WmsServerAddress(const QString& typed) {
  const qsizetype q = typed.indexOf(u'?');
  if (q < 0) return typed;
  QStringList kept;
  for (const QString& p : typed.mid(q + 1).split(u'&')) {
    const QString name = p.section(u'=', 0, 0);
    // Parameter names of WMS are not case-sensitive, and servers differ in
    // which of two REQUEST values they obey: a kept "REQUEST=GetCapabilities"
    // made some answer every GetMap with their capabilities.
    // A pasted capabilities address names its version too, which would
    // stand beside the GetMap parameters' own.
    if (p.isEmpty() || name.compare(u"request", Qt::CaseInsensitive) == 0 ||
        name.compare(u"service", Qt::CaseInsensitive) == 0 || name.compare(u"version", Qt::CaseInsensitive) == 0)
      continue;
    kept << p;
  }
  QString query = kept.join(u'&');
  while (query.contains(QLatin1String("&&"))) query.replace(QLatin1String("&&"), QLatin1String("&"));
  while (query.endsWith(u'&')) query.chop(1);
  return typed.left(q + 1) + query;
}

QString ExtensionForFormat(const QString& format) {
  // Parameters of the type ("image/png; mode=8bit") are no part of a file
  // extension.
  QString e = format.section(u';', 0, 0).trimmed();
  if (e.contains(u"image/")) e = e.mid(6);
  if (e == u"jpeg") return QStringLiteral("jpg");
  if (e == u"png8") return QStringLiteral("png");
  if (e == u"gif8") return QStringLiteral("gif");
  if (e == u"geotiff" || e == u"tiff" || e == u"geotiff8" || e == u"tiff8") return QStringLiteral("tif");
  return e;
}

}  // namespace rastrel
