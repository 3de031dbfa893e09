// GetMap requests built by the program against a real MapServer on
// loopback: the box of version 1.3.0 must follow the axis order of the
// requested system, or the server draws the wrong place (or nothing).
#include <gtest/gtest.h>

#include <QImage>

#include <proj.h>

#include "acquisition/RequestUrl.h"
#include "platform/UrlDownload.h"
#include "tests/acquisition/AcquisitionTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// A point of the test pattern in EPSG:2180, 50 m away from its lines.
constexpr double kEast = 640250, kNorth = 490250;
// The pattern's colour there: R from the easting, G from the northing.
constexpr int kRed = 30 + (640250 - 630000) / 100, kGreen = 30 + (490250 - 480000) / 100;

// The point in the service's system, easting (or longitude) first.
void PointIn(const char* code, double* x, double* y) {
  PJ_CONTEXT* ctx = proj_context_create();
  const QByteArray target = QByteArray("EPSG:") + (QByteArray(code) == "900913" ? "3857" : code);
  PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:2180", target.constData(), nullptr);
  PJ* p = proj_normalize_for_visualization(ctx, raw);
  const PJ_COORD c = proj_trans(p, PJ_FWD, proj_coord(kEast, kNorth, 0, 0));
  *x = c.xy.x;
  *y = c.xy.y;
  proj_destroy(p);
  proj_destroy(raw);
  proj_context_destroy(ctx);
}

struct Pixel {
  bool ok = false;
  QRgb rgb = 0;
};

// Downloads the cell's image and reads the pixel under the point.
Pixel Fetch(const QString& url, const TRasterRequest& r, double x, double y, int size) {
  const DownloadResult d = DownloadToCacheFile(EncodeRequestUrl(url));
  EXPECT_TRUE(d.ok) << d.error.toStdString() << " " << url.toStdString();
  QImage image;
  if (!d.ok || !image.load(d.cacheFile)) return {};
  DeleteUrlCacheEntry(EncodeRequestUrl(url));
  const int col = int((x - r.MinX) / r.W * size), row = int((r.MinY + r.H - y) / r.H * size);
  return {true, image.pixel(col, row)};
}

class WmsAxisOrderPeers : public ::testing::TestWithParam<const char*> {};

TEST_P(WmsAxisOrderPeers, Version130BoxShowsThePlace) {
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  if (server.isEmpty()) GTEST_SKIP() << "map servers are not running";
  const char* code = GetParam();
  const bool degrees = QByteArray(code) == "4326" || QByteArray(code) == "4258";
  TMapService s = test::WmsService(
      QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=pattern&STYLES=&CRS=EPSG:%1&FORMAT=image/png")
          .arg(QLatin1String(code)),
      QStringLiteral("EPSG:") + QLatin1String(code));
  s.ServerUrl = server;
  s.SizeX = s.SizeY = s.TileSizeX = s.TileSizeY = degrees ? 0.004 : 400;
  s.BlockSizeX = s.BlockSizeY = 64;
  double x = 0, y = 0;
  PointIn(code, &x, &y);
  TTileIndex cell;
  ASSERT_TRUE(TileOfMapPoint(s, x, y, &cell));
  const TRasterRequest r = TileBounds(s, cell.Column, cell.Row);
  const Pixel p = Fetch(BuildRequestUrl(s, r, 64, 64), r, x, y, 64);
  ASSERT_TRUE(p.ok);
  EXPECT_NEAR(qRed(p.rgb), kRed, 1) << code;
  EXPECT_NEAR(qGreen(p.rgb), kGreen, 1) << code;
}

INSTANTIATE_TEST_SUITE_P(Systems, WmsAxisOrderPeers,
                         ::testing::Values("2180", "2178", "4326", "4258", "3857", "900913", "32634"));

// The box written northing first for an easting-first system misses the
// place: what the program's requests did before the axis order was taken
// from the system.
TEST(WmsAxisOrderPeersFault, NorthingFirstBoxForWebMercatorMissesThePlace) {
  const QString server = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  if (server.isEmpty()) GTEST_SKIP() << "map servers are not running";
  double x = 0, y = 0;
  PointIn("3857", &x, &y);
  TMapService s = test::WmsService(QStringLiteral("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=pattern&STYLES=&"
                                                  "CRS=EPSG:3857&FORMAT=image/png"),
                                   QStringLiteral("EPSG:3857"));
  s.TileSizeX = s.TileSizeY = 400;
  TTileIndex cell;
  ASSERT_TRUE(TileOfMapPoint(s, x, y, &cell));
  const TRasterRequest r = TileBounds(s, cell.Column, cell.Row);
  const QString swapped = server + u'?' + s.ServerUrlParams +
                          QStringLiteral("&bbox=%1,%2,%3,%4&width=64&height=64")
                              .arg(r.MinY, 0, 'f', 3).arg(r.MinX, 0, 'f', 3).arg(r.MinY + r.H, 0, 'f', 3)
                              .arg(r.MinX + r.W, 0, 'f', 3);
  const Pixel p = Fetch(swapped, r, x, y, 64);
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(std::abs(qRed(p.rgb) - kRed) <= 1 && std::abs(qGreen(p.rgb) - kGreen) <= 1);
}

}  // namespace
}  // namespace rastrel
