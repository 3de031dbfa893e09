/*
 * Checks the readers of the two DesignCAD text formats without a host. ParseD3m and ParseDc3 turn
 * a macro or symbol text into a parsed value, and RasterFromLoadBmp or RasterFromSymbol then
 * combines it with a picture size into a PlacedRaster. The refusal tests stop at the parser and
 * look at its error text. Some variants are made by editing the samples kMacro and kSymbol, so a
 * change to a sample reaches several tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/cadhost/DcadFiles.h"

namespace rastrel::cadhost {
namespace {

// The macro as the link writes it for X 100, Y 200, width 64, height 32.
const char kMacro[] =
    ">SetStartPoint\r\n"
    "{\r\n"
    "<PointXYZ 0.000000000000000e+000,0.000000000000000e+000,0.000000000000000e+000\r\n"
    "}\r\n"
    ">LoadBMP\r\n"
    "{\r\n"
    "<PointXYZ  1.00000000000000E+0002, 2.00000000000000E+0002,0\r\n"
    "<PointXYZ  1.64000000000000E+0002, 2.32000000000000E+0002,0\r\n"
    "<Filename \"/maps/T_1.png\"\r\n"
    "}\r\n";

// The size comes from the difference of the two points: 164 - 100 = 64 wide and 232 - 200 = 32
// high. The pixel size is handed in separately and does not affect the box.
TEST(DcadMacro, LoadBmpGivesTheBoxOfItsTwoPoints) {
  QString error;
  const std::optional<D3mMacro> m = ParseD3m(QString::fromLatin1(kMacro), &error);
  ASSERT_TRUE(m) << error.toStdString();
  ASSERT_TRUE(m->startPoint);
  ASSERT_EQ(m->images.size(), 1);
  const PlacedRaster r = RasterFromLoadBmp(m->images[0], QSize(256, 128));
  EXPECT_EQ(r.file, QStringLiteral("/maps/T_1.png"));
  EXPECT_DOUBLE_EQ(r.x, 100);
  EXPECT_DOUBLE_EQ(r.y, 200);
  EXPECT_DOUBLE_EQ(r.width, 64);
  EXPECT_DOUBLE_EQ(r.height, 32);
  EXPECT_EQ(r.pixelWidth, 256);
}

TEST(DcadMacro, NegativeCoordinatesWithTheirSign) {
  QString text = QString::fromLatin1(kMacro);
  // The searched text must match kMacro to the blank, or nothing is replaced. Only the first point
  // changes, so the width becomes 164 - (-100) = 264.
  text.replace(QStringLiteral("<PointXYZ  1.00000000000000E+0002, 2.00000000000000E+0002,0"),
               QStringLiteral("<PointXYZ -1.00000000000000E+0002,-2.00000000000000E+0002,0"));
  QString error;
  const std::optional<D3mMacro> m = ParseD3m(text, &error);
  ASSERT_TRUE(m) << error.toStdString();
  const PlacedRaster r = RasterFromLoadBmp(m->images[0], QSize(1, 1));
  EXPECT_DOUBLE_EQ(r.x, -100);
  EXPECT_DOUBLE_EQ(r.width, 264);
}

// Lines count from 1. A fault of a whole block is reported at its command line, a fault of one
// parameter at that parameter's own line. In the last case both points have X 1, so the width is
// 0.
TEST(DcadMacro, BrokenMacrosAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {">LoadBMP\r\n{\r\n<PointXYZ 1,2,0\r\n<PointXYZ 3,4,0\r\n<Filename \"a.png\"\r\n", "line 1: >LoadBMP is not closed"},
      {">LoadBMP\r\n<PointXYZ 1,2,0\r\n}\r\n", "line 2: \"{\" expected"},
      {">LoadBMP\r\n{\r\n<PointXYZ 1,2,0\r\n<Filename \"a.png\"\r\n}\r\n", "line 1: >LoadBMP needs two points"},
      {">LoadBMP\r\n{\r\n<PointXYZ 1,x,0\r\n}\r\n", "line 3: <PointXYZ holds something"},
      {">LoadBMP\r\n{\r\n<PointXYZ 1,2\r\n}\r\n", "line 3: <PointXYZ needs three numbers"},
      {">Explode\r\n{\r\n}\r\n", "line 1: unknown command >Explode"},
      {"<PointXYZ 1,2,0\r\n", "line 1: \"<PointXYZ 1,2,0\" outside a command block"},
      {">LoadBMP\r\n{\r\n<Colour 3\r\n}\r\n", "line 3: unknown parameter <Colour"},
      {">LoadBMP\r\n{\r\n>LoadBMP\r\n", "line 3: >LoadBMP starts before"},
      {">LoadBMP\r\n{\r\n<PointXYZ 1,2,0\r\n<PointXYZ 1,5,0\r\n<Filename \"a.png\"\r\n}\r\n", "line 1: >LoadBMP: the two points give no area"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(ParseD3m(QString::fromLatin1(c.text), &error)) << c.text;
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << c.text << " -> " << error.toStdString();
  }
}

// The symbol file as the link writes it for X 1, Y 2, width 3, height 4.
const char kSymbol[] =
    "8.0000 16.0000 24.0000 32.0000 0 -0.0000 0.0000\r\n"
    "20 0 0 0 0 0\r\n"
    "8.000000, 0.800000\r\n"
    "8.000000\r\n"
    "*\r\n"
    "21 1 0 0 0 0\r\n"
    "90 4 16 0 2 1 0 1 0 0 0 0 0 0\r\n"
    "8.0000 16.0000 0\r\n"
    "32.0000 16.0000 0\r\n"
    "32.0000 48.0000 0\r\n"
    "8.0000 48.0000 0\r\n"
    "/maps/T 2.png\r\n";

// Coordinates in the file are eighths of a unit: 8 / 8 = 1 and 16 / 8 = 2 for the corner, (32 - 8)
// / 8 = 3 and (48 - 16) / 8 = 4 for the size.
TEST(DcadSymbol, CornersInEighthsPlacedAtTheCommandPoint) {
  QString error;
  const std::optional<Dc3Symbol> s = ParseDc3(QString::fromLatin1(kSymbol), &error);
  ASSERT_TRUE(s) << error.toStdString();
  const PlacedRaster r = RasterFromSymbol(*s, QPointF(1, 2), QSize(30, 40));
  EXPECT_EQ(r.file, QStringLiteral("/maps/T 2.png"));
  EXPECT_DOUBLE_EQ(r.x, 1);
  EXPECT_DOUBLE_EQ(r.y, 2);
  EXPECT_DOUBLE_EQ(r.width, 3);
  EXPECT_DOUBLE_EQ(r.height, 4);
  EXPECT_DOUBLE_EQ(r.rotation, 0);

  // A command point replaces the symbol's own corner; with nullopt the corner from the file is
  // used.
  const PlacedRaster moved = RasterFromSymbol(*s, QPointF(11, 22), QSize(30, 40));
  EXPECT_DOUBLE_EQ(moved.x, 11);
  EXPECT_DOUBLE_EQ(moved.y, 22);
  const PlacedRaster own = RasterFromSymbol(*s, std::nullopt, QSize(30, 40));
  EXPECT_DOUBLE_EQ(own.x, 1);
}

TEST(DcadSymbol, MissingLinesAndBadNumbersAreRefused) {
  QStringList lines = QString::fromLatin1(kSymbol).split(QStringLiteral("\r\n"));
  lines.removeLast();  // the empty part after the last line end
  QString error;
  // Eleven lines leave out the last one, the picture path.
  EXPECT_FALSE(ParseDc3(lines.mid(0, 11).join(QStringLiteral("\r\n")), &error));
  EXPECT_EQ(error, QStringLiteral("the symbol file has 11 lines, 12 expected"));

  QStringList bad = lines;
  bad[9] = QStringLiteral("32.0000 forty 0");
  EXPECT_FALSE(ParseDc3(bad.join(QStringLiteral("\r\n")), &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("line 10:")));

  bad = lines;
  bad[0] = QStringLiteral("8.0000 16.0000");
  EXPECT_FALSE(ParseDc3(bad.join(QStringLiteral("\r\n")), &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("line 1:")));

  bad = lines;
  // With all four corners on the first one the box shrinks to a point.
  bad[8] = bad[7];
  bad[9] = bad[7];
  bad[10] = bad[7];
  EXPECT_FALSE(ParseDc3(bad.join(QStringLiteral("\r\n")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no area")));

  bad = lines;
  // A path of blanks is no path. The empty entry added next makes the join end in a line end
  // again, so the line count is not what fails here.
  bad[11] = QStringLiteral("   ");
  bad << QStringLiteral("");
  EXPECT_FALSE(ParseDc3(bad.join(QStringLiteral("\r\n")), &error));
}

}  // namespace
}  // namespace rastrel::cadhost
