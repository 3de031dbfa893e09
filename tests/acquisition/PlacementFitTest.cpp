// Large single rasters from a service in degrees, placed in a 1992
// drawing: PROJ, carrying the service's box by itself, is the oracle of
// where the raster's corners belong.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "acquisition/FetchRaster.h"
#include "acquisition/NorthUp.h"
#include "acquisition/RasterPlan.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "raster/WorldFile.h"
#include "tests/acquisition/AcquisitionTestSupport.h"
#include "tests/crs/ProjReference.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

class PlacementFit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseCatalogueFile(test::SourceDir() + QStringLiteral("/data/Transf/proj.txt")));
    SetAutoAngles(true);
    folder_ = test::MakeTempFolder(QStringLiteral("fit"));
  }

  // A WMS in WGS 84 degrees: 0.002° tiles of 256 pixels, about 0.5 m a pixel.
  static TMapService DegreeWms() {
    TMapService s = test::WmsService(QStringLiteral("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326"),
                                     QStringLiteral("EPSG:4326"), QStringLiteral("WGS84"));
    s.SizeX = s.SizeY = s.TileSizeX = s.TileSizeY = 0.002;
    s.BlockSizeX = s.BlockSizeY = 256;
    return s;
  }

  // The plan of a single raster over a square of `side` metres of a 1992
  // drawing near Warsaw.
  TPlannedRaster Single(double side) {
    const TMapService s = DegreeWms();
    TRasterRequest r;
    EXPECT_TRUE(SingleRasterRequest(s, QStringLiteral("1992"), 637000, 486000, 637000 + side, 486000 + side, &r));
    TPlannedRaster plan;
    EXPECT_TRUE(PlanRaster(s, QStringLiteral("1992"), folder_, r, &plan));
    return plan;
  }

  // The box's corners (lower-left, upper-left, upper-right, lower-right)
  // as PROJ carries them into the 1992 system, easting first.
  static void ProjCorners(const TRasterRequest& r, double east[4], double north[4]) {
    const test::ProjOp op(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:2180"));
    const double lon[4] = {r.MinX, r.MinX, r.MinX + r.W, r.MinX + r.W};
    const double lat[4] = {r.MinY, r.MinY + r.H, r.MinY + r.H, r.MinY};
    for (int i = 0; i < 4; ++i) {
      double x = lon[i], y = lat[i], z = 0;
      op.Fwd(x, y, z);
      east[i] = x;
      north[i] = y;
    }
  }

  // Where the placement puts the box's corners.
  static void PlacedCorners(const TPlacement& p, double east[4], double north[4]) {
    const double c = std::cos(p.Rotation), s = std::sin(p.Rotation);
    const double u[4] = {0, 0, p.Width, p.Width}, v[4] = {0, p.Height, p.Height, 0};
    for (int i = 0; i < 4; ++i) {
      east[i] = p.X + c * u[i] - s * v[i];
      north[i] = p.Y + s * u[i] + c * v[i];
    }
  }

  static double PixelOf(const TPlannedRaster& plan) {
    return std::min(plan.Placement.Width / plan.Pixels.Width, plan.Placement.Height / plan.Pixels.Height);
  }

  QString folder_;
};

// 2 km: kept at its lower-left corner the raster would be more than half a
// pixel off; fitted over its outline every corner is within half a pixel.
TEST_F(PlacementFit, TwoKilometresAreFittedWithinHalfAPixelAtEveryCorner) {
  const TPlannedRaster plan = Single(2000);
  ASSERT_FALSE(plan.NeedsNorthUp) << plan.PlacementErrorPx;
  const double pixel = PixelOf(plan);
  double pe[4], pn[4], qe[4], qn[4];
  ProjCorners(plan.Request, pe, pn);
  PlacedCorners(plan.Placement, qe, qn);
  for (int i = 0; i < 4; ++i)
    EXPECT_LT(std::hypot(qe[i] - pe[i], qn[i] - pn[i]), pixel / 2) << "corner " << i << ", pixel " << pixel;

  // The placement from the corners alone, as it was: off by more.
  TPlacement kept;
  ASSERT_TRUE(PlaceRectangle(DegreeWms(), QStringLiteral("1992"), plan.Request, &kept));
  PlacedCorners(kept, qe, qn);
  double worst = 0;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, std::hypot(qe[i] - pe[i], qn[i] - pn[i]));
  EXPECT_GT(worst, pixel / 2);
}

// 10 km: no rectangle comes within half a pixel of the footprint, so the
// raster is attached north-up: the warped grid holds PROJ's corners within
// half a pixel of its edges, and each of them is carried back onto the
// source's corner within half a source pixel.
TEST_F(PlacementFit, TenKilometresAreAttachedNorthUpOnPROJsFootprint) {
  const TPlannedRaster plan = Single(10000);
  ASSERT_TRUE(plan.NeedsNorthUp) << plan.PlacementErrorPx;
  EXPECT_GT(plan.PlacementErrorPx, kMaxPlacementErrorPx);
  TNorthUpGrid grid;
  ASSERT_TRUE(NorthUpGridOf(plan, plan.Pixels.Width, plan.Pixels.Height, &grid));
  double pe[4], pn[4];
  ProjCorners(plan.Request, pe, pn);
  const double minX = grid.MinX, maxX = grid.MinX + grid.Width * grid.Pixel;
  const double maxY = grid.MaxY, minY = grid.MaxY - grid.Height * grid.Pixel;
  const double half = grid.Pixel / 2;
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(pe[i], minX - half) << i;
    EXPECT_LE(pe[i], maxX + half) << i;
    EXPECT_GE(pn[i], minY - half) << i;
    EXPECT_LE(pn[i], maxY + half) << i;
  }
  // The grid's edges are the footprint's extremes.
  EXPECT_NEAR(std::min({pe[0], pe[1]}), minX, grid.Pixel);
  EXPECT_NEAR(std::max({pe[2], pe[3]}), maxX, grid.Pixel);
  EXPECT_NEAR(std::min({pn[0], pn[3]}), minY, grid.Pixel);
  EXPECT_NEAR(std::max({pn[1], pn[2]}), maxY, grid.Pixel);
  // The warp takes each grid point back to the source with the engine.
  const TPreparedTransform back = PrepareTransform(QStringLiteral("1992"), QStringLiteral("WGS84"), true);
  const TRasterRequest& r = plan.Request;
  const double lon[4] = {r.MinX, r.MinX, r.MinX + r.W, r.MinX + r.W};
  const double lat[4] = {r.MinY, r.MinY + r.H, r.MinY + r.H, r.MinY};
  for (int i = 0; i < 4; ++i) {
    double north = pn[i], east = pe[i];
    ASSERT_TRUE(back.Carry(north, east));
    EXPECT_LT(std::fabs(east - lon[i]) / (r.W / plan.Pixels.Width), 0.5) << i;
    EXPECT_LT(std::fabs(north - lat[i]) / (r.H / plan.Pixels.Height), 0.5) << i;
  }
}

// Tiles and small rasters keep the placement from their corners.
TEST_F(PlacementFit, SmallRastersKeepTheirCornerPlacement) {
  const TPlannedRaster plan = Single(200);
  EXPECT_FALSE(plan.NeedsNorthUp);
  TPlacement kept;
  ASSERT_TRUE(PlaceRectangle(DegreeWms(), QStringLiteral("1992"), plan.Request, &kept));
  EXPECT_EQ(plan.Placement.X, kept.X);
  EXPECT_EQ(plan.Placement.Y, kept.Y);
  EXPECT_EQ(plan.Placement.Width, kept.Width);
  EXPECT_EQ(plan.Placement.Rotation, kept.Rotation);
}

// A file is reused only when its world file, if any, describes the plan's
// box: a file of the same name made for another box is fetched again.
TEST_F(PlacementFit, ReuseTakesAFileOnlyForItsOwnBox) {
  TMapService s = test::WmsService();
  s.BlockSizeX = s.BlockSizeY = 8;
  TRasterRequest r;
  r.TileMode = false;
  r.MinX = 639000, r.MinY = 489000, r.W = 400, r.H = 400;
  TPlannedRaster plan;
  ASSERT_TRUE(PlanRaster(s, QStringLiteral("1992"), folder_, r, &plan));
  EXPECT_FALSE(ReusableFile(plan));  // nothing there
  // An image of the plan's pixels.
  QImage image(plan.Pixels.Width, plan.Pixels.Height, QImage::Format_RGB32);
  image.fill(Qt::gray);
  ASSERT_TRUE(image.save(plan.FileName));
  EXPECT_TRUE(ReusableFile(plan));  // no world file tells otherwise
  ASSERT_NE(WriteWorldFile(FetchedRasterRecord(plan)), kWorldFileFailed);
  EXPECT_TRUE(ReusableFile(plan));
  // The same name for a box elsewhere (a template without the box).
  TPlannedRaster moved = plan;
  moved.Placement.Y += 2000;
  EXPECT_FALSE(ReusableFile(moved));
  TPlannedRaster larger = plan;
  larger.Placement.Width *= 2;
  EXPECT_FALSE(ReusableFile(larger));
}

}  // namespace
}  // namespace rastrel
