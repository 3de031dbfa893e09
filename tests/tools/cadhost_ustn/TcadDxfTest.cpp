/*
 * Checks ReadDxfImages on DXF bytes held in memory. The good drawings come from RasterDxfContent,
 * so writer and reader are tested against each other, and most of the broken ones are made by
 * altering its output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "raster/RasterDxf.h"
#include "tools/cadhost/TcadDxf.h"

namespace rastrel::cadhost {
namespace {

TEST(TcadDxf, ReadsTheImageOfTheLinksOneImageDrawing) {
  // No rotation and one in each direction, so a lost sign would show. The file name has a letter
  // outside ASCII that must survive the round trip.
  const double rotations[] = {0.0, 0.3, -1.2};
  for (double rot : rotations) {
    const QByteArray dxf = RasterDxfContent(QStringLiteral("/maps/Kafel ą.png"), 256, 128, 500000.25, 5600000.5,
                                            128, 64, rot);
    QString error;
    const std::optional<QList<PlacedRaster>> images = ReadDxfImages(dxf, &error);
    ASSERT_TRUE(images) << error.toStdString();
    ASSERT_EQ(images->size(), 1);
    const PlacedRaster& r = images->first();
    EXPECT_EQ(r.file, QStringLiteral("/maps/Kafel ą.png"));
    EXPECT_NEAR(r.x, 500000.25, 1e-9);
    EXPECT_NEAR(r.y, 5600000.5, 1e-9);
    EXPECT_NEAR(r.width, 128, 1e-6);
    EXPECT_NEAR(r.height, 64, 1e-6);
    EXPECT_NEAR(r.rotation, rot, 1e-9);
    EXPECT_EQ(r.pixelWidth, 256);
    EXPECT_EQ(r.pixelHeight, 128);
  }
}

TEST(TcadDxf, BrokenFilesAreRefused) {
  const QByteArray good = RasterDxfContent(QStringLiteral("/m/a.png"), 10, 10, 1, 2, 3, 4, 0);
  struct Case {
    QByteArray bytes;
    const char* message;
  };
  QByteArray noDef = good;
  // The definition gets handle A8 while the image still refers to A7. If the writer's layout
  // changes, such a replacement finds nothing and the drawing stays good, which makes its case
  // fail.
  noDef.replace("IMAGEDEF\r\n  5\r\nA7", "IMAGEDEF\r\n  5\r\nA8");
  QByteArray noPixels = good;
  noPixels.replace(" 13\r\n10.0\r\n 23\r\n10.0", " 13\r\n0.0\r\n 23\r\n10.0");
  QByteArray badNumber = good;
  badNumber.replace(" 13\r\n10.0", " 13\r\nten");
  // Cutting the file before EOF leaves the group code 0 without its value, hence the odd number of
  // lines. The case without pixels has a pixel width of 0.
  const Case cases[] = {
      {QByteArray("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"), "no IMAGE entity"},
      {good.left(good.indexOf("EOF")), "odd number of lines"},
      {QByteArray("not a dxf\r\nat all\r\n"), "group code expected"},
      {noDef, "does not hold"},
      {badNumber, "group 13"},
      {noPixels, "no sensible pixel size"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(ReadDxfImages(c.bytes, &error)) << c.message;
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
  }
}

}  // namespace
}  // namespace rastrel::cadhost
