/*
 * Checks the way from a map point to a tile index, from there to the tile's box and pixel size,
 * and on to the address sent to the server. PointToTile and TileBounds must be inverse to each
 * other for both row directions, since the box decides what is requested and where it is placed.
 * The address tests cover placeholders, the number format and axis order of the box, and the final
 * percent-encoding. Services come from two fixtures, a WMS one with 500-unit cells counted from
 * the bottom and a tile server at level 17 with rows counted from the top.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>

#include "acquisition/RequestUrl.h"
#include "acquisition/ServiceKindRequest.h"
#include "acquisition/TileGrid.h"
#include "tests/acquisition/AcquisitionTestSupport.h"

namespace rastrel {
namespace {

using test::TmsService;
using test::WmsService;

// A kind without its request row would be fetched as an unknown kind.
TEST(ServiceKindRequest, EveryKindHasItsRow) {
  // Goes through the full list of kinds, so a kind added there without a request row fails here.
  for (const TServiceKind& kind : ServiceKinds()) {
    TMapService s;
    s.ServiceName = kind.Name;
    EXPECT_EQ(ServiceKindRequestOf(s).kindName, kind.Name) << kind.Name.toStdString();
  }
  TMapService other;
  // The lookup is case-sensitive, and an unknown name gives a row with an empty kindName.
  other.ServiceName = QStringLiteral("wms");
  EXPECT_TRUE(ServiceKindRequestOf(other).kindName.isEmpty());
}

// Passes the service's own system as the source, so the point is used without a transformation. A
// failed lookup is reported as a test failure.
TTileIndex Cell(const TMapService& s, double x, double y) {
  TTileIndex c;
  EXPECT_TRUE(PointToTile(s, s.ServiceCrs, x, y, &c));
  return c;
}

TEST(TileGrid, WmsWorkedExample) {
  const TMapService s = WmsService();
  // 637210.4 / 500 = 1274.42 and 486255.9 / 500 = 972.51, both rounded down.
  const TTileIndex c = Cell(s, 637210.4, 486255.9);
  EXPECT_EQ(c, (TTileIndex{1274, 972}));
  const TRasterRequest r = TileBounds(s, c.Column, c.Row);
  EXPECT_EQ(r.MinX, 637000);
  EXPECT_EQ(r.MinY, 486000);
  EXPECT_EQ(r.W, 500);
  EXPECT_TRUE(r.TileMode);
  const TPixelSize px = RasterPixelSize(s, r, r.W, r.H);
  EXPECT_EQ(BuildRequestUrl(s, r, px.Width, px.Height).toStdString(),
            "http://maps.example/wms?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap"
            "&bbox=637000.000,486000.000,637500.000,486500.000&width=1000&height=1000");
}

// Rows run downwards here, so the lower edge MinY lies 43159 cell heights below the top, one more
// than the row number. The quad key has 17 digits, one per level.
TEST(TileGrid, TmsWorkedExample) {
  const TMapService s = TmsService();
  const TTileIndex c = Cell(s, 2338000, 6842000);
  EXPECT_EQ(c, (TTileIndex{73182, 43158}));
  const TRasterRequest r = TileBounds(s, c.Column, c.Row);
  EXPECT_NEAR(r.MinX, 2337750.073, 1e-3);
  EXPECT_NEAR(r.MinY, 6841725.527, 1e-3);
  EXPECT_NEAR(r.W, 305.748, 1e-3);
  EXPECT_NEAR(r.H, 305.748, 1e-3);
  EXPECT_EQ(QuadKey(c.Column, c.Row, s.Level), QStringLiteral("12021310131031330"));
  EXPECT_EQ(ReplaceUrlPlaceholders(s, c.Column, c.Row),
            QStringLiteral("http://tiles.example/17/73182/43158.png?key=12021310131031330"));
  // Not a WMS service: no query is appended.
  EXPECT_EQ(BuildRequestUrl(s, r, 256, 256), ReplaceUrlPlaceholders(s, c.Column, c.Row));
}

TEST(TileGrid, RowsAndOrigins) {
  TMapService s = WmsService();
  // Left of the origin: column −1, the cell from −500 to 0.
  EXPECT_EQ(Cell(s, -120, 10), (TTileIndex{-1, 0}));
  EXPECT_EQ(TileBounds(s, -1, 0).MinX, -500);
  // The index is rounded down and not towards zero, or the cells on both sides of the origin would
  // share index 0.
  EXPECT_EQ(Cell(s, 10, -0.001), (TTileIndex{0, -1}));
  // Rows count from the bottom unless YOrigin is exactly "top".
  s.LowerRightY = 0;
  // 1200 / 500 = 2.4 gives row 2 from the bottom. "Top" with a capital is listed to show that the
  // comparison is exact.
  for (const char* origin : {"", "bottom", "Top"}) {
    s.YOrigin = QLatin1String(origin);
    EXPECT_EQ(Cell(s, 10, 1200).Row, 2) << origin;
    EXPECT_EQ(TileBounds(s, 0, 2).MinY, 1000) << origin;
  }
  s.YOrigin = QStringLiteral("top");
  s.UpperLeftY = 5000;
  // From the top, (5000 - 3900) / 500 = 2.2 gives row 2, whose lower edge is 5000 - 3 × 500 =
  // 3500.
  EXPECT_EQ(Cell(s, 10, 3900).Row, 2);
  EXPECT_EQ(TileBounds(s, 0, 2).MinY, 3500);
  // The cell of a point holds the point, on both sides of the origin.
  for (double x : {-1000.5, -0.25, 0.0, 499.999, 12345.6}) {
    const TTileIndex c = Cell(s, x, 3900);
    const TRasterRequest r = TileBounds(s, c.Column, c.Row);
    EXPECT_LE(r.MinX, x);
    // The upper edge is exclusive, so a point on a shared edge belongs to exactly one cell: x = 0
    // lies in column 0, not in -1.
    EXPECT_GT(r.MinX + r.W, x);
  }
}

// Converting a double that is NaN or too large for an int is undefined in C++, so the range has to
// be tested before the conversion, and the failure reported to the caller.
TEST(TileGrid, PointsBeyondTheIndexRangeFail) {
  const TMapService s = WmsService();
  TTileIndex c;
  EXPECT_FALSE(TileOfMapPoint(s, 1e300, 0, &c));
  EXPECT_FALSE(TileOfMapPoint(s, std::nan(""), 0, &c));
}

TEST(QuadKey, Examples) {
  // Each digit is the column bit plus twice the row bit, highest bit first. Column 3 is 011 and
  // row 5 is 101, which gives 2, 1, 3.
  EXPECT_EQ(QuadKey(3, 5, 3), QStringLiteral("213"));
  EXPECT_EQ(QuadKey(3, 5, 0), QString());
  // Leading zeros are kept, because the length of the key tells the level.
  EXPECT_EQ(QuadKey(0, 0, 2), QStringLiteral("00"));
  EXPECT_EQ(QuadKey(1, 1, 1), QStringLiteral("3"));
  TMapService s = TmsService();
  s.Level = 0;
  s.ServerUrl = QStringLiteral("http://t/$q/a");
  // At level 0 the key is empty, so the placeholder disappears and both slashes remain.
  EXPECT_EQ(ReplaceUrlPlaceholders(s, 0, 0), QStringLiteral("http://t//a"));
}

// The width is BlockSizeX, and the height follows from the ratio of the sides passed in, rounded
// half to even. A height slightly above the width is kept, a larger one is limited.
TEST(RasterPixelSize, Rules) {
  TMapService s = WmsService();
  TRasterRequest tile = TileBounds(s, 0, 0);
  s.BlockSizeX = 256;
  s.BlockSizeY = 512;
  // A square tile asks for a square image whatever BlockSizeY says.
  EXPECT_EQ(RasterPixelSize(s, tile, 500, 500).Height, 256);
  s.BlockSizeY = 256;
  EXPECT_EQ(RasterPixelSize(s, tile, 256, 259).Height, 259);  // up to 3 above is kept
  EXPECT_EQ(RasterPixelSize(s, tile, 256, 260).Height, 256);  // 4 above is cut back
  EXPECT_EQ(RasterPixelSize(s, tile, 256, 100).Height, 100);  // below is kept
  // Halves go to the even neighbour: 256 × 0.5 / 256 ... 2.5 -> 2, 3.5 -> 4.
  EXPECT_EQ(RasterPixelSize(s, tile, 512, 5).Height, 2);
  EXPECT_EQ(RasterPixelSize(s, tile, 512, 7).Height, 4);
  EXPECT_EQ(RasterPixelSize(s, tile, 512, 7).Width, 256);

  // A single raster takes the service's pixel density, without a limit.
  s.BlockSizeX = 1000;
  TRasterRequest single;
  single.TileMode = false;
  single.W = 40000.25;
  single.H = 20000;
  const TPixelSize big = RasterPixelSize(s, single, single.W, single.H);
  EXPECT_EQ(big.Width, 80000);  // 80000.5 -> even
  EXPECT_EQ(big.Height, 40000);
}

// A tile server's tile has the server's size: a Web Mercator tile placed
// 187.307 × 186.836 m in the drawing still has 256 rows.
TEST(RasterPixelSize, TileServerCellIsTheServersTileSize) {
  const TMapService s = TmsService();
  const TRasterRequest tile = TileBounds(s, 73182, 43158);
  // Scaling by the sides would give 256 × 186.836 / 187.307 = 255.4, so 255 rows, one fewer than
  // the server sends.
  const TPixelSize px = RasterPixelSize(s, tile, 187.307, 186.836);
  EXPECT_EQ(px.Width, 256);
  EXPECT_EQ(px.Height, 256);
}

// Box numbers keep 3 decimals where those carry the number exactly; any
// other number is written with the digits that read back as the same
// double, so the box asked for is the rectangle placed.
TEST(RequestBox, NumbersReadBackExactly) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{637000, "637000.000"},
               {486000.5, "486000.500"},
               {-0.0, "0.000"},
               {-120.25, "-120.250"},
               {21.097220283, "21.097220283"},
               {52.284388884123, "52.284388884123"},
               {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) {
    EXPECT_EQ(BoxNumber(c.value).toStdString(), c.text);
    // Negative zero passes as well, since 0.0 and -0.0 compare equal.
    EXPECT_EQ(BoxNumber(c.value).toDouble(), c.value);
  }
  // VERSION 1.3.0 with EPSG:4326 puts the northing first, which is why v[0] below is compared with
  // MinY and not with MinX.
  TMapService s = WmsService(QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&CRS=EPSG:4326"),
                             QStringLiteral("EPSG:4326"), QStringLiteral("WGS 84"));
  TRasterRequest single;
  single.TileMode = false;
  single.MinX = 21.097220283;
  single.MinY = 52.284388884;
  single.W = 0.004171223;
  single.H = 0.001510918;
  // Cuts out the text between "bbox=" and the next ampersand.
  const QString box = BuildRequestUrl(s, single, 10, 10).section(QStringLiteral("bbox="), 1).section(u'&', 0, 0);
  const QStringList v = box.split(u',');
  ASSERT_EQ(v.size(), 4);
  EXPECT_EQ(v[0].toDouble(), single.MinY);
  EXPECT_EQ(v[1].toDouble(), single.MinX);
  // The sum is formed in double as well, so exact equality can be asked for. Fixed decimals would
  // lose digits of a box in degrees.
  EXPECT_EQ(v[2].toDouble(), single.MinY + single.H);
  EXPECT_EQ(v[3].toDouble(), single.MinX + single.W);
}

// One case of the axis-order test: the request parameters, the service's projection code and the
// box expected in the address. The name becomes part of the test's name, so it may hold only
// letters and digits and must be unique.
struct AxisCase {
  const char* name;
  const char* params;
  const char* projection;
  const char* bbox;
};

// Test names in ctest show the case name only.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class WmsBoxOrder : public ::testing::TestWithParam<AxisCase> {};

// The same cell is used for every system, even those in degrees, because only the order of the
// four numbers is under test and not their size.
TEST_P(WmsBoxOrder, FollowsMarkersThenTheSystemsAxisOrder) {
  const AxisCase& c = GetParam();
  const TMapService s = WmsService(QLatin1String(c.params), QLatin1String(c.projection));
  const TRasterRequest r = TileBounds(s, 1274, 972);
  const QString url = BuildRequestUrl(s, r, 1000, 1000);
  EXPECT_TRUE(url.contains(QStringLiteral("&bbox=") + QLatin1String(c.bbox) + QStringLiteral("&width=1000&height=1000")))
      << url.toStdString();
}

constexpr char kEastingFirst[] = "637000.000,486000.000,637500.000,486500.000";
constexpr char kNorthingFirst[] = "486000.000,637000.000,486500.000,637500.000";

// VERSION=1.1.1, an srs key or CRS:84 puts the easting first whatever the projection says, and
// case does not matter for the last two. Without such a marker the order comes from the projection
// code: EPSG:2180 is northing first, EPSG:3857 easting first. An unknown or missing code falls
// back to northing first.
INSTANTIATE_TEST_SUITE_P(
    Cases, WmsBoxOrder,
    ::testing::Values(AxisCase{"Version111", "VERSION=1.1.1&LAYERS=a", "EPSG:2180", kEastingFirst},
                      AxisCase{"SrsKey", "srs=EPSG:2180", "EPSG:2180", kEastingFirst},
                      AxisCase{"Crs84LowerCase", "VERSION=1.3.0&crs=crs:84", "EPSG:4326", kEastingFirst},
                      AxisCase{"Poland1992", "VERSION=1.3.0&CRS=EPSG:2180", "EPSG:2180", kNorthingFirst},
                      AxisCase{"Zone2000", "VERSION=1.3.0&CRS=EPSG:2178", "EPSG:2178", kNorthingFirst},
                      AxisCase{"Wgs84", "VERSION=1.3.0&CRS=EPSG:4326", "EPSG:4326", kNorthingFirst},
                      AxisCase{"Etrs89", "VERSION=1.3.0&CRS=EPSG:4258", "EPSG:4258", kNorthingFirst},
                      AxisCase{"WebMercator", "VERSION=1.3.0&CRS=EPSG:3857", "EPSG:3857", kEastingFirst},
                      AxisCase{"OldGoogleCode", "VERSION=1.3.0&CRS=EPSG:900913", "EPSG:900913", kEastingFirst},
                      AxisCase{"Utm33", "VERSION=1.3.0&CRS=EPSG:32633", "EPSG:32633", kEastingFirst},
                      AxisCase{"UnknownToProj", "VERSION=1.3.0", "EPSG:999999", kNorthingFirst},
                      AxisCase{"NoEpsgPrefix", "VERSION=1.3.0", "", kNorthingFirst}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EpsgNorthingFirst, FromProjDatabase) {
  EXPECT_EQ(EpsgNorthingFirst(QStringLiteral("2180")), std::optional<bool>(true));
  EXPECT_EQ(EpsgNorthingFirst(QStringLiteral("3857")), std::optional<bool>(false));
  // No answer is kept apart from false, which would read as easting first.
  EXPECT_EQ(EpsgNorthingFirst(QStringLiteral("abc")), std::nullopt);
  EXPECT_EQ(EpsgNorthingFirst(QString()), std::nullopt);
}

TEST(BuildRequestUrl, JoinsParametersToAnExistingQuery) {
  TMapService s = WmsService(QStringLiteral("VERSION=1.1.1"));
  s.ServerUrl = QStringLiteral("http://h/cgi?map=x");
  // The address already holds a question mark, so the parameters are joined with an ampersand.
  EXPECT_TRUE(BuildRequestUrl(s, TileBounds(s, 0, 0), 1, 1).startsWith(QStringLiteral("http://h/cgi?map=x&VERSION=1.1.1&bbox=")));
  // "wms" in lower case is no WMS service: the address is used as it is.
  s.ServiceName = QStringLiteral("wms");
  EXPECT_EQ(BuildRequestUrl(s, TileBounds(s, 0, 0), 1, 1), QStringLiteral("http://h/cgi?map=x"));
}

// Column -1 ends at -500 + 500 = 0, which must be written 0.000 without a minus sign. This address
// has no query yet, so the parameters start with a question mark.
TEST(BuildRequestUrl, NegativeNumbersAndNoNegativeZero) {
  TMapService s = WmsService(QStringLiteral("VERSION=1.1.1"));
  s.ServerUrl = QStringLiteral("http://h/$x/$y/$z");
  TRasterRequest r = TileBounds(s, -1, -2);
  const QString url = BuildRequestUrl(s, r, 10, 10);
  EXPECT_TRUE(url.startsWith(QStringLiteral("http://h/-1/-2/0?"))) << url.toStdString();
  EXPECT_TRUE(url.contains(QStringLiteral("bbox=-500.000,-1000.000,0.000,-500.000"))) << url.toStdString();
}

// The first question mark separates path and query. A plus sign is escaped in the path but kept in
// the query, and a number sign is escaped in both, so nothing is cut off as a fragment. A percent
// sign is escaped too: text that is already encoded gets encoded again, %20 turning into %2520, so
// the function must run once, on a raw address.
TEST(EncodeRequestUrl, PathAndQueryRules) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h:8080/a b/c+d?x=a+b&y=1,2:3/4", "http://h:8080/a%20b/c%2Bd?x=a+b&y=1,2:3/4"},
      {"http://h/*<>#%\"{}|\\^[]`", "http://h/%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60"},
      {"http://h/p?q=*<>#%\"{}|\\^[]`", "http://h/p?q=%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60"},
      {"http://h/p?layers=a%20b", "http://h/p?layers=a%2520b"},
      {"http://h/p?a=\t\x7f", "http://h/p?a=%09%7F"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeRequestUrl(QString::fromLatin1(c.in)).toStdString(), c.out) << c.in;
  // Letters outside ASCII are written as their UTF-8 bytes, so Ł becomes %C5%81.
  EXPECT_EQ(EncodeRequestUrl(QStringLiteral("http://h/Łódź?w=ą")), QStringLiteral("http://h/%C5%81%C3%B3d%C5%BA?w=%C4%85"));
}

}  // namespace
}  // namespace rastrel
