// What the wizard computes on OK, and the prefilled values of the WMS
// property dialog.
#include <gtest/gtest.h>

#include "crs/Catalogue.h"
#include "services/GetMapSetup.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

TEST(CapabilitiesRequestUrl, ConfirmRules) {
  struct Case {
    const char* typed;
    bool v111;
    const char* url;
  } cases[] = {
      {"http://h/wms", true, "http://h/wms?Request=GetCapabilities&Service=WMS&Version=1.1.1"},
      {"http://h/wms?", false, "http://h/wms?Request=GetCapabilities&Service=WMS"},
      {"http://h/wms?map=x", false, "http://h/wms?map=x&Request=GetCapabilities&Service=WMS"},
      {"http://h/wms?REQUEST=GetCapabilities?", true, "http://h/wms?REQUEST=GetCapabilities&Version=1.1.1"},
      {"http://h/wms?SERVICE=WMS&version=1.3.0", true, "http://h/wms?SERVICE=WMS&version=1.3.0&Version=1.1.1"},
      {"http://h/wms??", false, "http://h/wms?&Request=GetCapabilities&Service=WMS"},
  };
  for (const Case& c : cases) EXPECT_EQ(CapabilitiesRequestUrl(c.typed, c.v111), c.url) << c.typed;
}

TEST(GetMapQuery, Pieces) {
  TGetMapChoice c;
  c.ServerVersion = "1.1.1";
  c.Crs = "EPSG:2180";
  c.LayerNames = {"a", "b", "c"};
  c.StyleNames = {"s1", "s2", ""};
  c.Format = "image/png";
  EXPECT_EQ(ComposeGetMapQuery(c),
            "service=WMS&request=GetMap&version=1.1.1&SRS=EPSG:2180&layers=a,b,c&format=image/png&styles=s1,s2,");
  c.ServerVersion = "";
  EXPECT_TRUE(ComposeGetMapQuery(c).contains("version=1.1.1&SRS=EPSG:2180&"));
  // A server answering another version than asked: its version and CRS=.
  c.ServerVersion = "1.3.0";
  c.Transparent = true;
  c.BackgroundRgb = 0x0A0B0C;
  EXPECT_EQ(ComposeGetMapQuery(c), "service=WMS&request=GetMap&version=1.3.0&CRS=EPSG:2180&layers=a,b,c&"
                                   "format=image/png&styles=s1,s2,&TRANSPARENT=TRUE&BGCOLOR=0x0A0B0C");
  c.ServerVersion = "1.1.0";
  c.BackgroundRgb = 0xFFFFFF;  // white: no BGCOLOR
  c.Transparent = false;
  EXPECT_EQ(ComposeGetMapQuery(c), "service=WMS&request=GetMap&version=1.1.0&CRS=EPSG:2180&layers=a,b,c&"
                                   "format=image/png&styles=s1,s2,");
  // Names are values of a list in a query: what would split either is
  // percent-encoded; a workspace's ":" stays.
  c.LayerNames = {"a&x;", "b,c", "ws:orto 2024", QString::fromUtf8("działki")};
  c.StyleNames = {"s=1", "", "#x", ""};
  EXPECT_EQ(ComposeGetMapQuery(c),
            "service=WMS&request=GetMap&version=1.1.0&CRS=EPSG:2180&"
            "layers=a%26x;,b%2Cc,ws:orto%202024,dzia%C5%82ki&format=image/png&styles=s%3D1,,%23x,");
}

TEST(TilePixels, FromServerLimits) {
  // The smaller limit decides, rounded down to a power of two and capped at 2048: 800 by 600 gives
  // 512. Below 256 it is used as it is, so 300 by 255 gives 255. If either limit is zero or
  // negative, the result is 256.
  struct Case {
    int w, h, px;
  } cases[] = {{0, 0, 256},      {800, 600, 512},    {200, 4096, 200}, {4096, 4096, 2048}, {2048, 1024, 1024},
               {1500, 1500, 1024}, {300, 255, 255}, {256, 256, 256},  {-1, 5000, 256},   {800, 0, 256}};
  for (const Case& c : cases) EXPECT_EQ(TilePixelsForLimits(c.w, c.h), c.px) << c.w << "x" << c.h;
}

TEST(TileExtent, FromScaleLimits) {
  struct Case {
    double sMin, sMax;
    int px;
    bool metric;
    double extent;
  } cases[] = {
      // A finest scale in metres: the round width just above it, so that
      // the tiles' pixels are near the layer's finest (a 1 m layer got
      // 1000 m tiles of 3.9 m pixels).
      // 72 dpi servers see pixels 1.26 times finer: the width is above 1.26 e_min.
      {1000, 0, 256, true, 100},         // e_min 71.68 m
      {3571, 0, 256, true, 400},         // a layer of 1 m pixels: 1.56 m pixels
      {0, 0, 256, true, 1000},           // no scale information
      {0, 0, 256, false, 0.01},          // degrees
      {20000, 0, 256, true, 2000},       // e_min 1433.6
      {1e7, 0, 512, true, 2000000},      // e_min 1433600
      {0, 25000, 256, true, 1000},       // e_max 1792 -> 1000
      {0, 5000, 256, true, 100},         // e_max 358.4 -> 100
      {0, 1000, 256, true, 71},          // below every candidate: e_max truncated
      {500, 25000, 256, true, 50},       // 35.84 .. 1792
      {10000, 12000, 256, true, 788},    // 716.8 .. 860.16: 1000 is beyond, the rounded middle
      {60000, 1000, 256, true, 0},       // ranges do not meet: nothing chosen
      {1000, 0, 256, false, 0.01},       // e_min 0.000644 degrees: from 0.01 upwards
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TileExtentForScales(c.sMin, c.sMax, c.px, c.metric), c.extent, 1e-9)
        << c.sMin << " " << c.sMax << " " << c.metric;
}

TEST(TileExtent, DegreesAreNotRoundedToWholeNumbers) {
  // 0.00322 .. 0.00387 degrees: no candidate between, the middle stays.
  const double e = TileExtentForScales(5000, 6000, 256, false);
  EXPECT_GT(e, 0.0032);
  EXPECT_LT(e, 0.0039);
}

TEST(MetricCrs, FromTheCatalogue) {
  // The catalogue has to be loaded first, since the answers below are looked up in it.
  ASSERT_TRUE(UseCatalogueFile(test::SourceDir() + "/data/Transf/proj.txt"));
  EXPECT_TRUE(IsMetricCrs("EPSG:2180"));
  EXPECT_TRUE(IsMetricCrs("EPSG:2178"));
  EXPECT_TRUE(IsMetricCrs("EPSG:3857"));
  EXPECT_FALSE(IsMetricCrs("EPSG:4326"));
}

TEST(WmsServerAddress, RequestAndServiceRemoved) {
  struct Case {
    const char* typed;
    const char* address;
  } cases[] = {
      {"http://h/wms", "http://h/wms"},
      {"http://h/wms?service=WMS&request=GetCapabilities", "http://h/wms?"},
      // A pasted capabilities address: its version would stand beside GetMap's own.
      {"http://h/wms?map=/x.map&request=GetCapabilities&service=WMS&version=1.3.0", "http://h/wms?map=/x.map"},
      {"http://h/wms?VERSION=1.3.0&SERVICE=WMS&REQUEST=GetCapabilities", "http://h/wms?"},
      {"http://h/wms?Version=1.1.1&map=a&versions=2", "http://h/wms?map=a&versions=2"},
      // Any case: a server obeying the first REQUEST would answer GetMap with its capabilities.
      {"http://h/wms?REQUEST=GetCapabilities&SERVICE=WMS&map=a", "http://h/wms?map=a"},
      {"http://h/wms?request=a&&map=b&", "http://h/wms?map=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(WmsServerAddress(c.typed), c.address) << c.typed;
}

TEST(ExtensionForFormat, Table) {
  // Parameters after a semicolon and a trailing 8 do not change the result, and a bare "jpeg"
  // without the "image/" prefix is accepted too.
  struct Case {
    const char* format;
    const char* ext;
  } cases[] = {{"image/jpeg", "jpg"}, {"image/png", "png"},   {"image/png8", "png"},   {"image/gif8", "gif"},
               {"image/tiff", "tif"}, {"image/geotiff", "tif"}, {"image/tiff8", "tif"}, {"image/bmp", "bmp"},
               {"image/png; mode=8bit", "png"}, {"jpeg", "jpg"}};
  for (const Case& c : cases) EXPECT_EQ(ExtensionForFormat(c.format), c.ext) << c.format;
}

}  // namespace
}  // namespace rastrel
