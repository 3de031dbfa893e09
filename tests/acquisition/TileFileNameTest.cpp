/*
 * Checks how a raster's path is built from a service's template and the request's cell and box,
 * and how a default template is derived from a service's title. Most path cases take a ready
 * service, change its template or extension, and compare the result with a worked name or test
 * whether it was refused. A refusal is an empty path, with a text in the error argument when one
 * is passed. The title cases first set the Windows-1250 code page, because some prefixes are sums
 * of bytes.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "acquisition/TileFileName.h"
#include "platform/Codepage.h"
#include "tests/acquisition/AcquisitionTestSupport.h"

namespace rastrel {
namespace {

using test::TmsService;
using test::WmsService;

const QString kFolder = QStringLiteral("/data/Maps");
QString InFolder(const char* name) { return kFolder + QDir::separator() + QString::fromUtf8(name); }

TEST(BuildTileFileName, WorkedExample) {
  const TMapService s = WmsService();
  // Column 1274 × 500 = 637000 and row 972 × 500 = 486000; the second pair of numbers is the
  // opposite corner, 500 further on.
  EXPECT_EQ(BuildTileFileName(s, kFolder, TileBounds(s, 1274, 972), false), InFolder("OP_637000_486000_637500_486500.png"));
  // A separator at the end of the folder is not doubled.
  EXPECT_EQ(BuildTileFileName(s, kFolder + u'/', TileBounds(s, 1274, 972), false),
            InFolder("OP_637000_486000_637500_486500.png"));
}

TEST(BuildTileFileName, Placeholders) {
  TMapService s = TmsService();
  // $wy stands for X and $wx for Y. So $wx2 is -11.5 + 2.25 = -9.25, written -9, and $wy2 is 10.5
  // + 1 = 11.5, written 12. The longer names must be matched first: $wx followed by a plain 2
  // would give -122. The unknown $q stays as it is.
  s.FileNameTemplate = QStringLiteral("L$z_$x_$y_$q_$wx2_$wy2_$wx_$wy");
  TRasterRequest r;
  r.Column = -3;
  r.Row = 7;
  r.MinX = 10.5;   // halves to even: 10
  r.MinY = -11.5;  // -12
  r.W = 1;
  r.H = 2.25;
  EXPECT_EQ(BuildTileFileName(s, kFolder, r, false), InFolder("L17_-3_7_$q_-9_12_-12_10.png"));
  // After a transformation in degrees the box carries three decimals.
  EXPECT_EQ(BuildTileFileName(s, kFolder, r, true), InFolder("L17_-3_7_$q_-9.250_11.500_-11.500_10.500.png"));
}

TEST(BuildTileFileName, PlainNamesOfEveryKindStayAsTheyAre) {
  TMapService s = WmsService();
  for (const char* t : {"Mapa ąęś (1) $x", "a..b_$y", "C:x_$x", "-$x", "...x", "#%&!"}) {
    s.FileNameTemplate = QString::fromUtf8(t);
    QString error;
    // Only the folder and the absence of an error are checked here, not the text of the name.
    const QString path = BuildTileFileName(s, kFolder, TileBounds(s, 4, 5), false, &error);
    EXPECT_FALSE(path.isEmpty()) << t;
    EXPECT_TRUE(error.isEmpty()) << t;
    EXPECT_TRUE(path.startsWith(kFolder + QDir::separator())) << t;
  }
}

TEST(BuildTileFileName, RefusesNamesThatLeaveTheFolder) {
  TMapService s = WmsService();
  const struct {
    const char* templ;
    const char* extension;
  } cases[] = {
      {"../x_$x", "png"}, {"sub/$x", "png"},   {"/etc/cron.d/x", "png"}, {"..\\x", "png"},
      {"x", "png/../../y"}, {"", ""},          {".", ""},              {"a\nb", "png"},
      {"x", "\x01"},
  };
  for (const auto& c : cases) {
    s.FileNameTemplate = QString::fromUtf8(c.templ);
    // The extension becomes part of the path as well, so a separator or control character in it is
    // refused just as in the template.
    s.Extension = QString::fromUtf8(c.extension);
    QString error;
    EXPECT_TRUE(BuildTileFileName(s, kFolder, TileBounds(s, 1, 1), false, &error).isEmpty()) << c.templ;
    EXPECT_FALSE(error.isEmpty()) << c.templ;
  }
  // A good extension again, so that only the length of the name can cause the refusal. 300 letters
  // exceed the 255 that common file systems allow.
  s.Extension = QStringLiteral("png");
  s.FileNameTemplate = QString(300, u'a');
  EXPECT_TRUE(BuildTileFileName(s, kFolder, TileBounds(s, 1, 1), false).isEmpty());
}

TEST(DefaultWmsTemplate, Examples) {
  const struct {
    const char* title;
    const char* prefix;
  } cases[] = {
      // Shortened to "OP", fewer than 3 characters: the byte sum instead.
      {"Ortofotomapa Polska", "WMS1925"},
      {"123", "123"},
      {"ab", "WMS195"},
      {"mapa topograficzna", "mapa topograficzna"},  // a lower-case start keeps the whole title
      {"A", "WMS65"},
      {"Ł", "WMS163"},                               // byte sum in Windows-1250
      {"BDOT10k: Budynki, Drogi", "BDOT10B,D"},
      {"A,,,,B,,C", "A,B,C"},
      {"Mapa (żółta) #1 [x]", "WMS1774"},
      {"Mapa (żółta) #12", "M12"},
      {"Wody-Ęa", "W-Ę"},
  };
  // Needed for the byte sums: Ł is the single byte 163 in this code page, but 197 + 129 = 326 in
  // UTF-8.
  SetAnsiCodePageName(QStringLiteral("CP1250"));
  for (const auto& c : cases)
    EXPECT_EQ(DefaultWmsTemplate(QString::fromUtf8(c.title)), QString::fromUtf8(c.prefix) + QStringLiteral("_$wy_$wx_$wy2_$wx2"))
        << c.title;
}

// A template that cannot tell one request from another gets the box the
// default template writes: every single raster would otherwise be "_0_0"
// and every tile of such a template one file.
TEST(BuildTileFileName, TemplatesThatCannotTellRequestsApartGetTheBox) {
  struct Case {
    const char* templ;
    bool tileMode;
    const char* name;
  };
  // A name needs something for each axis. $x or $wy settles X, and $y or $wx settles Y, so
  // row_$y_$wy is enough while col_$x is not. Outside tile mode the column and row do not count.
  const Case cases[] = {
      {"demo_$x_$y", false, "demo_0_0_637000_486000_637500_486500.png"},
      {"demo_$x_$y", true, "demo_1274_972.png"},
      {"OP_$wy_$wx", false, "OP_637000_486000.png"},
      {"OP_$wy2_$wx2", false, "OP_637500_486500.png"},
      {"plain", false, "plain_637000_486000_637500_486500.png"},
      {"plain", true, "plain_637000_486000_637500_486500.png"},
      {"col_$x", true, "col_1274_637000_486000_637500_486500.png"},
      {"row_$y_$wy", true, "row_972_637000.png"},
      {"cell_$wx_$x", true, "cell_486000_1274.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    TMapService s = WmsService();
    s.FileNameTemplate = QString::fromLatin1(c.templ);
    TRasterRequest r = TileBounds(s, 1274, 972);
    if (!c.tileMode) {
      r.TileMode = false;
      r.Column = r.Row = 0;
    }
    EXPECT_EQ(BuildTileFileName(s, kFolder, r, false), InFolder(c.name));
  }
  // Two single rasters elsewhere get two names.
  TMapService s = WmsService();
  s.FileNameTemplate = QStringLiteral("demo_$x_$y");
  TRasterRequest a, b;
  a.TileMode = b.TileMode = false;
  a.MinX = 489000, a.MinY = 638800, a.W = 400, a.H = 500;
  b = a;
  // The copies differ in this value alone, which the template does not mention, so only the added
  // box can tell them apart.
  b.MinY = 640800;
  EXPECT_NE(BuildTileFileName(s, kFolder, a, false), BuildTileFileName(s, kFolder, b, false));
}

}  // namespace
}  // namespace rastrel
