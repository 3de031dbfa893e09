// The WMTS grid and its tile addresses. The geoportal fixture (512-pixel
// tiles, scales that step by 2.5 at some levels, a corner written northing
// first) goes through the wizard's definition and the definition loader;
// GDAL's WMTS driver opens the same document and the tile it requests for a
// point is the reference.
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <cmath>

#include "acquisition/RequestUrl.h"
#include "acquisition/TileGrid.h"
#include "acquisition/WmtsRequest.h"
#include "platform/IniFile.h"
#include "services/WmtsDefinition.h"
#include "tests/services/ServiceTestSupport.h"

namespace rastrel {
namespace {

const char kFixture[] = "tests/services/fixtures/geoportal_orto_2180.xml";

// Both sides of the comparison start from this one path: FixtureService parses the document
// itself, and GdalTileUrl hands the path to GDAL. A difference between the addresses therefore
// cannot come from different input.
QString FixturePath() { return test::SourceDir() + u'/' + QLatin1String(kFixture); }

// The definition the wizard writes for a matrix of the fixture, loaded as
// the program loads it.
TMapService FixtureService(const QString& matrix) {
  // The checks in this function are EXPECT, since ASSERT needs a function returning void. After a
  // failure it still returns a service, perhaps a default one, so the first message reported is
  // the one to read.
  test::InstallTestCatalogue();
  const TWmtsCapabilities caps = ReadWmtsCapabilities(test::ReadFileBytes(FixturePath()));
  TWmtsChoice choice;
  // The index must stay on the layer that GdalTileUrl asks for by name, ORTOFOTOMAPA, or the two
  // LAYER values would differ.
  choice.Layer = 0;
  choice.TileMatrixSet = QStringLiteral("EPSG:2180");
  choice.TileMatrix = matrix;
  choice.FileNameTemplate = QStringLiteral("orto_$z_$x_$y");
  QString problem;
  const auto entries = WmtsDefinitionEntries(caps, choice, &problem);
  EXPECT_EQ(problem, "");
  const QString path = test::MakeTempFolder("wmts") + QStringLiteral("/orto.ini");
  IniFile ini(path);
  // The entries go through a real file and its [setup] section, so the text form of the numbers is
  // tested too. Save has to come before the load, which reads the path again.
  for (const TDefinitionEntry& e : entries) ini.WriteString(QStringLiteral("setup"), e.Key, e.Value);
  EXPECT_TRUE(ini.Save());
  TMapService s;
  EXPECT_TRUE(ReadServiceDefinition(path, &s)) << path.toStdString();
  return s;
}

// What GDAL's WMTS driver requests for the pixel holding (east, north) at a
// matrix of the fixture: its debug output names every address it asks for.
std::vector<std::string>* gRequested = nullptr;
// The handler is a plain C function pointer and cannot capture anything, so the list to fill is
// reached through gRequested. Other kinds of message, and messages that come while no list is set,
// are dropped.
void CollectRequests(CPLErr kind, CPLErrorNum, const char* message) {
  if (kind != CE_Debug || !gRequested) return;
  const std::string text = message;
  // The text after the marker is taken whole as the address. "[1/1]" matches a batch of one
  // request only, which is why GdalTileUrl reads a single pixel.
  const std::string marker = "Requesting [1/1] ";
  const size_t at = text.find(marker);
  if (at != std::string::npos) gRequested->push_back(text.substr(at + marker.size()));
}

QString GdalTileUrl(const QString& matrix, double east, double north) {
  GDALAllRegister();
  std::vector<std::string> requested;
  // This points at a local variable, so it has to be null again before the function returns; a
  // later debug message would otherwise write into a dead vector.
  gRequested = &requested;
  // Without this option GDAL emits no debug messages and nothing would be collected.
  CPLSetConfigOption("CPL_DEBUG", "ON");
  // The driver keeps downloaded tiles in a cache and makes no request for one it finds there; a
  // temporary folder keeps earlier tiles out of the way.
  CPLSetConfigOption("GDAL_DEFAULT_WMS_CACHE_PATH", test::MakeTempFolder("gdalwms").toUtf8().constData());
  CPLPushErrorHandler(CollectRequests);
  const QByteArray name =
      ("WMTS:" + FixturePath() + ",layer=ORTOFOTOMAPA,tilematrixset=EPSG:2180,tilematrix=" + matrix).toUtf8();
  // Naming the tile matrix makes that level the dataset's full resolution, so a pixel of band 1 is
  // a pixel of the matrix under test.
  GDALDatasetH ds = GDALOpen(name.constData(), GA_ReadOnly);
  if (ds) {
    double gt[6];
    GDALGetGeoTransform(ds, gt);
    // The pixel is counted from the origin GDAL reports, not from the matrix corner, so it holds
    // even if the driver cuts the dataset to the layer's extent. gt[5] is negative in a north-up
    // raster, which makes the row grow southwards.
    const int px = int(std::floor((east - gt[0]) / gt[1]));
    const int py = int(std::floor((north - gt[3]) / gt[5]));
    unsigned char value = 0;
    // The port refuses at once: the request is made and fails.
    (void)GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, px, py, 1, 1, &value, 1, 1, GDT_Byte, 0, 0);
    GDALClose(ds);
  }
  CPLPopErrorHandler();
  CPLSetConfigOption("CPL_DEBUG", nullptr);
  gRequested = nullptr;
  // An empty string means that the dataset did not open or that no request was seen; the caller
  // must check for it before comparing.
  return requested.empty() ? QString() : QString::fromStdString(requested.front());
}

// Parameter names of a KVP request are case-insensitive; values are not.
std::map<QString, QString> Query(const QString& url) {
  // The map sorts by name, so two addresses compare equal whatever the order of their parameters.
  // Values are fully decoded, so "%3A" and ":" count as the same; of a repeated name the last
  // value stays.
  std::map<QString, QString> q;
  for (const auto& [k, v] : QUrlQuery(QUrl(url).query()).queryItems(QUrl::FullyDecoded)) q[k.toUpper()] = v;
  return q;
}

// The point is given in the service's own system, so only the grid arithmetic is tested, not a
// transformation. The cell goes back to the caller, and its bounds go into the address builder as
// they would for a download.
QString PointUrl(const TMapService& s, double east, double north, TTileIndex* cell) {
  EXPECT_TRUE(PointToTile(s, s.ServiceCrs, east, north, cell));
  return BuildRequestUrl(s, TileBounds(s, cell->Column, cell->Row), s.BlockSizeX, s.BlockSizeY);
}

TEST(WmtsGrid, GeoportalLevel16AsTheIssueFigures) {
  const TMapService s = FixtureService(QStringLiteral("EPSG:2180:16"));
  EXPECT_NEAR(s.TileSizeX / s.BlockSizeX, 0.066146, 5e-7);
  EXPECT_NEAR(s.TileSizeX, 33.8668, 1e-4);  // 512 × 0.066146, as the figure was computed
  EXPECT_EQ(s.UpperLeftX, 100000);          // "850000.0 100000.0" is northing first in EPSG:2180
  EXPECT_EQ(s.UpperLeftY, 850000);
  EXPECT_EQ(s.Level, 16);
  TTileIndex cell;
  const QString url = PointUrl(s, 640000, 490100, &cell);
  // Column: (640000 - 100000) / 33.8668 = 15944.8, so 15944. Row, counted down from the top:
  // (850000 - 490100) / 33.8668 = 10626.9, so 10626.
  EXPECT_EQ(cell, (TTileIndex{15944, 10626}));
  EXPECT_EQ(url.toStdString(),
            "http://127.0.0.1:9/wss/service/ORTO/WMTS/StandardResolution?SERVICE=WMTS&REQUEST=GetTile"
            "&VERSION=1.0.0&LAYER=ORTOFOTOMAPA&STYLE=default&FORMAT=image/jpeg&TILEMATRIXSET=EPSG:2180"
            "&TILEMATRIX=EPSG:2180:16&TILEROW=10626&TILECOL=15944");
  // The tile holds the point.
  const TRasterRequest r = TileBounds(s, cell.Column, cell.Row);
  // A cell owns its western and southern edges here but not the opposite ones. This one spans
  // about 639972.3 to 640006.1 east and 490097.5 to 490131.4 north.
  EXPECT_LE(r.MinX, 640000);
  EXPECT_GT(r.MinX + r.W, 640000);
  EXPECT_LE(r.MinY, 490100);
  EXPECT_GT(r.MinY + r.H, 490100);
}

TEST(WmtsGrid, RequestsEqualGdalsWmtsDriver) {
  struct Case {
    const char* matrix;
    double east, north;
  } cases[] = {
      {"EPSG:2180:16", 640000, 490100}, {"EPSG:2180:16", 210012.5, 780433.1}, {"EPSG:2180:14", 640000, 490100},
      {"EPSG:2180:13", 640000, 490100}, {"EPSG:2180:11", 455123.4, 301234.5}, {"EPSG:2180:8", 640000, 490100},
      {"EPSG:2180:7", 812345, 150000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.matrix) + " E " + std::to_string(c.east) + " N " + std::to_string(c.north));
    const TMapService s = FixtureService(QLatin1String(c.matrix));
    TTileIndex cell;
    const QString ours = PointUrl(s, c.east, c.north, &cell);
    const QString gdal = GdalTileUrl(QLatin1String(c.matrix), c.east, c.north);
    // Fatal, so the remaining cases are not run: without a reference address the comparisons below
    // would say nothing about the grid.
    ASSERT_FALSE(gdal.isEmpty()) << "GDAL requested nothing";
    // The part before the query must match exactly, while the query is compared as a set of
    // parameters, because its order and the case of its names may differ.
    EXPECT_EQ(QUrl(ours).adjusted(QUrl::RemoveQuery), QUrl(gdal).adjusted(QUrl::RemoveQuery));
    EXPECT_EQ(Query(ours), Query(gdal)) << ours.toStdString() << "\n" << gdal.toStdString();
  }
}

TEST(WmtsGrid, ScalesThatDoNotHalve) {
  // Levels 7 -> 8 step by 2.5: 8 is 2.5 times finer, its tile 2.5 times smaller.
  const TMapService l7 = FixtureService(QStringLiteral("EPSG:2180:7"));
  const TMapService l8 = FixtureService(QStringLiteral("EPSG:2180:8"));
  const TMapService l9 = FixtureService(QStringLiteral("EPSG:2180:9"));
  EXPECT_NEAR(l7.TileSizeX / l8.TileSizeX, 2.5, 1e-12);
  EXPECT_NEAR(l8.TileSizeX / l9.TileSizeX, 2.0, 1e-12);
}

// Loads a hand-written definition, without the wizard, for a matrix of 100 columns and 80 rows
// with no tile limits. The scale gives 1 m pixels and 256 m tiles, which keeps the expected cells
// easy to work out; the corner is passed in the order the file would hold it.
TMapService Wmts(const QString& projection, const QString& corner) {
  test::InstallTestCatalogue();
  const QString path = test::MakeTempFolder("wmts") + QStringLiteral("/w.ini");
  test::WriteFileBytes(path, ("[setup]\r\nService_name=WMTS\r\nServerUrl=http://h/wmts\r\nProjection=" + projection +
                              "\r\nLayer=L\r\nStyle=default\r\nFormat=image/png\r\nTileMatrixSet=S\r\nTileMatrix=5\r\n"
                              "ScaleDenominator=3571.428571428571\r\nTopLeftCorner=" +
                              corner + "\r\nBlockSizeX=256\r\nBlockSizeY=256\r\nMatrixWidth=100\r\nMatrixHeight=80\r\n")
                                 .toUtf8());
  TMapService s;
  EXPECT_TRUE(ReadServiceDefinition(path, &s)) << corner.toStdString();
  return s;
}

TEST(WmtsGrid, CornerAxisOrderFollowsTheSystem) {
  // 2180 is northing first, Web Mercator easting first.
  const TMapService pl = Wmts(QStringLiteral("EPSG:2180"), QStringLiteral("1024000 0"));
  EXPECT_EQ(pl.UpperLeftX, 0);
  EXPECT_EQ(pl.UpperLeftY, 1024000);
  const TMapService merc = Wmts(QStringLiteral("EPSG:3857"), QStringLiteral("-20037508.3428 20037508.3428"));
  EXPECT_EQ(merc.UpperLeftX, -20037508.3428);
  EXPECT_EQ(merc.UpperLeftY, 20037508.3428);
  EXPECT_NEAR(pl.TileSizeX, 256, 1e-9);  // 3571.43 × 0.28 mm = 1 m/px
}

TEST(WmtsGrid, CellsOutsideTheMatrixOrItsLimitsAreNotServed) {
  TMapService s = Wmts(QStringLiteral("EPSG:2180"), QStringLiteral("1024000 0"));
  EXPECT_TRUE(CellServed(s, {0, 0}));
  // Indices start at 0, so the last cell of 100 × 80 is {99, 79}, column first.
  EXPECT_TRUE(CellServed(s, {99, 79}));
  EXPECT_FALSE(CellServed(s, {100, 0}));
  EXPECT_FALSE(CellServed(s, {0, -1}));
  TTileRange range;
  // A rectangle from west of the corner over columns 0..3 and rows 0..1.
  ASSERT_TRUE(TilesOfMapRectangle(s, -500, 1024000 - 300, 1000, 1024000 - 10, &range));
  // The west edge falls at -500 / 256, in column -2, and is clipped to 0; the east edge gives 1000
  // / 256 = 3.9, column 3. The rows come from 10 / 256 and 300 / 256, so 0 and 1.
  EXPECT_EQ(range.MinColumn, 0);
  EXPECT_EQ(range.MaxColumn, 3);
  EXPECT_EQ(range.MinRow, 0);
  EXPECT_EQ(range.MaxRow, 1);
  s.MinTileCol = 2;
  s.MaxTileRow = 0;
  ASSERT_TRUE(TilesOfMapRectangle(s, 1000, 1024000 - 10, -500, 1024000 - 300, &range));  // corners swapped
  // The limits cut columns 0..3 to 2..3 and rows 0..1 to row 0, which leaves two cells.
  EXPECT_EQ(range.Count(), 2);
  EXPECT_FALSE(CellServed(s, {1, 0}));
  // A rectangle wholly off the matrix still returns true; callers have to look at Empty() to learn
  // that there is nothing to fetch.
  ASSERT_TRUE(TilesOfMapRectangle(s, 5e6, 5e6, 6e6, 6e6, &range));
  EXPECT_TRUE(range.Empty());
}

TEST(WmtsGrid, RestTemplatesAndKvpAddresses) {
  TMapService s;
  s.ServiceName = QStringLiteral("WMTS");
  s.Layer = QStringLiteral("orto");
  s.Style = QStringLiteral("default");
  s.Format = QStringLiteral("image/png");
  s.TileMatrixSet = QStringLiteral("EPSG:2180");
  s.TileMatrix = QStringLiteral("EPSG:2180:3");
  // In a KVP address the dimensions are appended as written here; in a REST template each value
  // replaces the placeholder of its name, in either case of letters.
  s.Dimensions = QStringLiteral("Time=2024-05&Elevation=0");
  struct Case {
    const char* encoding;
    const char* url;
    const char* expected;
  } cases[] = {
      {"REST", "http://h/{Style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png",
       "http://h/default/EPSG:2180/EPSG:2180:3/7/12.png"},
      {"REST", "http://h/{tilematrix}/{TILECOL}/{tilerow}.png?t={Time}&e={elevation}",
       "http://h/EPSG:2180:3/12/7.png?t=2024-05&e=0"},
      {"REST", "http://h/{Unknown}/{TileMatrix}/{TileRow}/{TileCol}", "http://h/{Unknown}/EPSG:2180:3/7/12"},
      {"KVP", "http://h/wmts",
       "http://h/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=orto&STYLE=default&FORMAT=image/png"
       "&TILEMATRIXSET=EPSG:2180&TILEMATRIX=EPSG:2180:3&TILEROW=7&TILECOL=12&Time=2024-05&Elevation=0"},
      {"KVP", "http://h/wmts?map=a",
       "http://h/wmts?map=a&SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=orto&STYLE=default&FORMAT=image/png"
       "&TILEMATRIXSET=EPSG:2180&TILEMATRIX=EPSG:2180:3&TILEROW=7&TILECOL=12&Time=2024-05&Elevation=0"},
      {"KVP", "http://h/wmts?",
       "http://h/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=orto&STYLE=default&FORMAT=image/png"
       "&TILEMATRIXSET=EPSG:2180&TILEMATRIX=EPSG:2180:3&TILEROW=7&TILECOL=12&Time=2024-05&Elevation=0"},
  };
  // The cases fix three ways of joining a KVP query: "?" is added when the address has none, "&"
  // after an existing query, and nothing after a trailing "?". A REST placeholder of an unknown
  // name stays in the address untouched.
  for (const Case& c : cases) {
    s.RequestEncoding = QLatin1String(c.encoding);
    s.ServerUrl = QLatin1String(c.url);
    EXPECT_EQ(WmtsTileUrl(s, 12, 7).toStdString(), c.expected) << c.url;
    // "$x" in a WMTS address is no placeholder.
    EXPECT_EQ(BuildRequestUrl(s, TRasterRequest{12, 7}, 256, 256), WmtsTileUrl(s, 12, 7));
  }
  EXPECT_FALSE(s.Kind().SingleRaster);
}

TEST(WmtsGrid, BadDefinitionsDoNotLoad) {
  test::InstallTestCatalogue();
  // Style, Format and TileMatrixSet are left out, so this also shows that a definition loads
  // without them.
  const QByteArray good =
      "[setup]\r\nService_name=WMTS\r\nServerUrl=http://h/wmts\r\nProjection=EPSG:2180\r\nLayer=L\r\n"
      "TileMatrix=5\r\nScaleDenominator=3571.43\r\nTopLeftCorner=850000 100000\r\nBlockSizeX=256\r\n"
      "BlockSizeY=256\r\nMatrixWidth=100\r\nMatrixHeight=80\r\n";
  // Each case changes one line of the good text; limits are added by replacing the MatrixHeight
  // line with itself and more lines. The bounds are tight: 1073741825 is 2^30 + 1, and with 80
  // rows a MaxTileRow of 79 is the last allowed.
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  } cases[] = {
      {"good", "", ""},
      {"no corner", "TopLeftCorner=850000 100000", "TopLeftCorner="},
      {"corner of one number", "TopLeftCorner=850000 100000", "TopLeftCorner=850000"},
      {"no scale", "ScaleDenominator=3571.43", "ScaleDenominator=0"},
      {"resolution instead of scale", "ScaleDenominator=3571.43", "Resolution=0,5"},
      {"matrix of 0 columns", "MatrixWidth=100", "MatrixWidth=0"},
      {"matrix over 2^30", "MatrixWidth=100", "MatrixWidth=1073741825"},
      {"limits inside", "MatrixHeight=80", "MatrixHeight=80\r\nMinTileRow=3\r\nMaxTileRow=79"},
      {"limits beyond the matrix", "MatrixHeight=80", "MatrixHeight=80\r\nMaxTileRow=80"},
      {"limits crossed", "MatrixHeight=80", "MatrixHeight=80\r\nMinTileCol=9\r\nMaxTileCol=8"},
  };
  for (const Case& c : cases) {
    QByteArray bytes = good;
    if (*c.from) bytes.replace(c.from, c.to);
    const QString path = test::MakeTempFolder("wmts") + QStringLiteral("/w.ini");
    test::WriteFileBytes(path, bytes);
    TMapService s;
    const bool loads = ReadServiceDefinition(path, &s);
    // The cases that should load are listed here by name, so a new loadable case must be added to
    // this condition as well.
    const bool expected = std::string(c.name) == "good" || std::string(c.name) == "limits inside" ||
                          std::string(c.name) == "resolution instead of scale";
    EXPECT_EQ(loads, expected) << c.name;
  }
}

}  // namespace
}  // namespace rastrel
