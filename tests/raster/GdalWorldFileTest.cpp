// GIS programs read the world files the program writes: GDAL shows the same
// geotransform, also for a rotated raster.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "raster/WorldFile.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Saves an image, writes its world file, has gdalinfo read the pair and compares the six
// coefficients with values worked out here from the placement.
TEST(WorldFileWithGdal, GeotransformMatchesThePlacement) {
  const QString gdalinfo = QStandardPaths::findExecutable(QStringLiteral("gdalinfo"));
  if (gdalinfo.isEmpty()) GTEST_SKIP() << "gdalinfo is not installed";
  const QString folder = test::MakeTempFolder(QStringLiteral("gdal"));
  // Rotation is in radians. The steep case has pixels 1 wide and 2 high (64/64 and 32/16), so
  // mixing up the two sizes would show.
  const struct {
    const char* name;
    double x, y, width, height, rotation;
    int pw, ph;
  } cases[] = {
      {"plain.png", 637000, 486000, 500, 500, 0, 1000, 1000},
      {"rotated.png", 7412345.25, 5537000.5, 300, 150, 0.35, 200, 100},
      {"steep.jpg", -1000, 2000, 64, 32, -2.5, 64, 16},
  };
  for (const auto& c : cases) {
    const QString image = folder + u'/' + QLatin1String(c.name);
    QImage pixels(c.pw, c.ph, QImage::Format_RGB888);
    pixels.fill(Qt::gray);
    ASSERT_TRUE(pixels.save(image));
    TRas r;
    r.FileName = image;
    r.X = c.x;
    r.Y = c.y;
    r.Width = c.width;
    r.Height = c.height;
    r.Rotation = c.rotation;
    r.PixelWidth = c.pw;
    r.PixelHeight = c.ph;
    // Has to be in place before gdalinfo starts, which picks it up from beside the image.
    ASSERT_EQ(WriteWorldFile(r), kWorldFileWritten);

    QProcess gdal;
    gdal.start(gdalinfo, {QStringLiteral("-json"), image});
    ASSERT_TRUE(gdal.waitForFinished(60000));
    ASSERT_EQ(gdal.exitCode(), 0) << gdal.readAllStandardError().toStdString();
    const QJsonArray gt =
        QJsonDocument::fromJson(gdal.readAllStandardOutput()).object().value(QStringLiteral("geoTransform")).toArray();
    // A missing geotransform gives an empty array and stops here, before the elements are read.
    ASSERT_EQ(gt.size(), 6) << c.name;
    // GDAL's origin is the outer corner of the upper-left pixel.
    const double p = c.width / c.pw, q = c.height / c.ph, cs = std::cos(c.rotation), sn = std::sin(c.rotation);
    // X and Y are the lower-left corner, so the upper-left one lies one height along the rotated
    // left side. For plain.png that is 637000, 486500.
    const double upperLeftX = c.x - c.height * sn, upperLeftY = c.y + c.height * cs;
    EXPECT_NEAR(gt.at(0).toDouble(), upperLeftX, 1e-6) << c.name;
    EXPECT_NEAR(gt.at(1).toDouble(), p * cs, 1e-12) << c.name;
    EXPECT_NEAR(gt.at(2).toDouble(), q * sn, 1e-12) << c.name;
    EXPECT_NEAR(gt.at(3).toDouble(), upperLeftY, 1e-6) << c.name;
    EXPECT_NEAR(gt.at(4).toDouble(), p * sn, 1e-12) << c.name;
    // Negative because rows run downwards while Y grows upwards: -0.5 for plain.png.
    EXPECT_NEAR(gt.at(5).toDouble(), -q * cs, 1e-12) << c.name;
  }
}

}  // namespace
}  // namespace rastrel
