#pragma once
// Helpers of the fetch tests: the test pattern the map peers draw, and the
// check that a fetched image with its world file shows the pattern where
// GDAL places it.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"

namespace rastrel::test {

// The colour of the detail pattern (EPSG:2180, E 630000-650000,
// N 480000-500000, 1 m pixels) at a ground point: red 10 m lines every
// 1000 m, black 2 m lines every 100 m, else R and G from the easting and
// northing to 100 m and B from a 1 km checkerboard.
inline std::optional<QRgb> PatternColour(double e, double n) {
  if (!(e >= 630000 && e < 650000 && n >= 480000 && n < 500000)) return std::nullopt;
  for (double v : {e, n}) {
    const double m = std::fmod(v, 1000.0);
    if (m >= 995 || m < 5) return qRgb(255, 0, 0);
  }
  for (double v : {e, n}) {
    const double m = std::fmod(v, 100.0);
    if (m >= 99 || m < 1) return qRgb(0, 0, 0);
  }
  const double de = e - 630000, dn = n - 480000;
  const int i = int(std::floor(de / 1000)), j = int(std::floor(dn / 1000));
  return qRgb(30 + int(std::floor(de / 100)), 30 + int(std::floor(dn / 100)), (i + j) % 2 == 0 ? 64 : 192);
}

// GDAL's geotransform of an image (from its world file); empty when GDAL
// cannot read it.
inline QList<double> GdalGeoTransform(const QString& image) {
  const QString gdalinfo = QStandardPaths::findExecutable(QStringLiteral("gdalinfo"));
  if (gdalinfo.isEmpty()) return {};
  QProcess gdal;
  gdal.start(gdalinfo, {QStringLiteral("-json"), image});
  if (!gdal.waitForFinished(60000) || gdal.exitCode() != 0) return {};
  QList<double> gt;
  for (const auto v :
       QJsonDocument::fromJson(gdal.readAllStandardOutput()).object().value(QStringLiteral("geoTransform")).toArray())
    gt << v.toDouble();
  return gt.size() == 6 ? gt : QList<double>{};
}

// Samples the image on a grid; where the pattern is the same within one
// pixel around the sample (so a shift of up to one pixel cannot change it)
// the image must show exactly that colour. Returns the number of samples
// compared (0 when GDAL cannot read the world file). `toPattern` carries a
// point of the world file's system into the pattern's (EPSG:2180) when the
// two differ.
inline int ExpectPatternWhereGdalPlacesIt(const QString& image, int step = 16,
                                          const std::function<void(double& e, double& n)>& toPattern = {}) {
  const QList<double> gt = GdalGeoTransform(image);
  EXPECT_EQ(gt.size(), 6) << "GDAL reads no geotransform for " << image.toStdString();
  if (gt.size() != 6) return 0;
  EXPECT_FALSE(gt[0] == 0 && gt[3] == 0) << "no world file used for " << image.toStdString();
  QImage pixels;
  EXPECT_TRUE(pixels.load(image)) << image.toStdString();
  if (pixels.isNull()) return 0;
  const double px = std::hypot(gt[1], gt[4]), margin = std::max(px, 1.0) * 1.01;
  int compared = 0, wrong = 0;
  for (int row = step / 2; row < pixels.height(); row += step)
    for (int col = step / 2; col < pixels.width(); col += step) {
      double e = gt[0] + (col + 0.5) * gt[1] + (row + 0.5) * gt[2];
      double n = gt[3] + (col + 0.5) * gt[4] + (row + 0.5) * gt[5];
      if (toPattern) toPattern(e, n);
      const std::optional<QRgb> want = PatternColour(e, n);
      if (!want) continue;
      bool uniform = true;
      for (double de : {-margin, 0.0, margin})
        for (double dn : {-margin, 0.0, margin}) uniform = uniform && PatternColour(e + de, n + dn) == want;
      if (!uniform) continue;
      const QRgb got = pixels.pixel(col, row);
      // Transparent: no ground there (the corners of a north-up raster).
      if (pixels.hasAlphaChannel() && qAlpha(got) == 0) continue;
      ++compared;
      if (qRed(got) != qRed(*want) || qGreen(got) != qGreen(*want) || qBlue(got) != qBlue(*want)) {
        if (++wrong <= 3)
          ADD_FAILURE() << image.toStdString() << " pixel " << col << "," << row << " at E " << e << " N " << n
                        << ": got " << qRed(got) << "," << qGreen(got) << "," << qBlue(got) << " want "
                        << qRed(*want) << "," << qGreen(*want) << "," << qBlue(*want);
      }
    }
  EXPECT_EQ(wrong, 0) << image.toStdString();
  return compared;
}

// A catalogue with the 1992 system only.
inline QString Catalogue1992(const QString& folder) {
  const QString path = folder + QStringLiteral("/systems.txt");
  WriteFileBytes(path, ToAnsi(QStringLiteral(
                           "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 "
                           "+x_0=500000 +y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs\"\r\n")));
  return path;
}

// A definition file from "key=value" lines.
inline QString WriteDefinition(const QString& path, const QStringList& lines) {
  WriteFileBytes(path, ToAnsi(QStringLiteral("[Setup]\r\n") + lines.join(QStringLiteral("\r\n")) +
                              QStringLiteral("\r\n")));
  return path;
}

// WMS over MapServer (or whatever `server` is): 200 m tiles of 256 pixels
// in EPSG:2180, named by their lower-left corner.
inline QStringList WmsLines(const QString& server, const QString& version = QStringLiteral("1.1.1")) {
  const QString crs = version == QLatin1String("1.3.0") ? QStringLiteral("CRS") : QStringLiteral("SRS");
  return {QStringLiteral("Service_name=WMS"), QStringLiteral("ServerUrl=") + server,
          QStringLiteral("ServerUrlParams=SERVICE=WMS&VERSION=%1&REQUEST=GetMap&LAYERS=pattern&STYLES=&%2=EPSG:2180"
                         "&FORMAT=image/png")
              .arg(version, crs),
          QStringLiteral("Projection=EPSG:2180"), QStringLiteral("Extension=png"),
          QStringLiteral("FileNameTemplate=P_$wy_$wx"), QStringLiteral("SizeX=200"), QStringLiteral("SizeY=200"),
          QStringLiteral("BlockSizeX=256"), QStringLiteral("BlockSizeY=256")};
}

}  // namespace rastrel::test

QT_BEGIN_NAMESPACE
// Readable QString and QStringList values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}'; }
QT_END_NAMESPACE
