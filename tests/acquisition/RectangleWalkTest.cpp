#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <vector>

#include "acquisition/Placement.h"
#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/ThrottledCheck.h"
#include "tests/acquisition/AcquisitionTestSupport.h"

namespace rastrel {
namespace {

using test::WmsService;

// Collects the cells in the order they were fetched, so callers can check both order and
// duplicates. FetchCell must return true to keep the walk going, and a walk that ends in any other
// way than Completed fails the calling test.
std::vector<TTileIndex> Walk(const TMapService& s, double x1, double y1, double x2, double y2) {
  std::vector<TTileIndex> cells;
  TWalkCallbacks callbacks;
  callbacks.FetchCell = [&](const TTileIndex& c) {
    cells.push_back(c);
    return true;
  };
  EXPECT_EQ(WalkRectangle(s, s.ServiceCrs, SamplingGrid(s, x1, y1, x2, y2), callbacks), WalkEnd::Completed);
  return cells;
}

// Drops order and duplicates. A test that cares about duplicates must compare the sizes as well.
QSet<QPair<int, int>> AsSet(const std::vector<TTileIndex>& cells) {
  QSet<QPair<int, int>> set;
  for (const auto& c : cells) set.insert({c.Column, c.Row});
  return set;
}

// Nx and Ny count intervals, not points. The spacing aimed at is 250, half a cell, and the count
// is rounded half to even but never below 1. The step is then the extent divided by the count,
// with the sign of the direction from the first corner to the second.
TEST(SamplingGrid, CountsAndSteps) {
  const TMapService s = WmsService();
  TSamplingGrid g = SamplingGrid(s, 1000, 2000, 2250, 2100);
  EXPECT_EQ(g.Nx, 5);  // 1250 / 250
  EXPECT_EQ(g.Ny, 1);  // 100 / 250 = 0.4 -> 0 -> 1
  EXPECT_EQ(g.StepX, 250);
  EXPECT_EQ(g.StepY, 100);
  g = SamplingGrid(s, 2250, 2100, 1000, 2000);
  EXPECT_EQ(g.StepX, -250);
  EXPECT_EQ(g.StepY, -100);
  EXPECT_EQ(SamplingGrid(s, 0, 0, 625, 0).Nx, 2);  // 2.5 -> 2
  EXPECT_EQ(SamplingGrid(s, 0, 0, 875, 0).Nx, 4);  // 3.5 -> 4
  EXPECT_EQ(RefreshInterval(SamplingGrid(s, 0, 0, 250, 250)), 1000);
  EXPECT_EQ(RefreshInterval(SamplingGrid(s, 0, 0, 2500, 2500)), 20);
}

TEST(WalkRectangle, EveryCrossedCellOnceInRowOrder) {
  const TMapService s = WmsService();
  // x from 1100 to 2400 crosses columns 2 to 4 and y from 900 to 1900 crosses rows 1 to 3, which
  // makes nine cells.
  const std::vector<TTileIndex> cells = Walk(s, 1100, 900, 2400, 1900);
  const QSet<QPair<int, int>> expected = {{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}};
  EXPECT_EQ(AsSet(cells), expected);
  // The set hides repeats, so equal sizes prove that no cell was fetched twice although
  // neighbouring sample points often share one.
  EXPECT_EQ(cells.size(), expected.size());
  EXPECT_EQ(cells.front(), (TTileIndex{2, 1}));
  EXPECT_EQ(cells.back(), (TTileIndex{4, 3}));
}

TEST(WalkRectangle, CornerOrderDoesNotMatter) {
  const TMapService s = WmsService();
  // Only sets are compared, because swapped corners give negative steps and so another order of
  // visits.
  EXPECT_EQ(AsSet(Walk(s, 1100, 900, 2400, 1900)), AsSet(Walk(s, 2400, 1900, 1100, 900)));
  EXPECT_EQ(AsSet(Walk(s, 1100, 900, 2400, 1900)), AsSet(Walk(s, 1100, 1900, 2400, 900)));
}

TEST(WalkRectangle, NarrowRectangleSamplesBothEdges) {
  const TMapService s = WmsService();
  // 100 units wide, across the edge at 500.
  EXPECT_EQ(AsSet(Walk(s, 450, 10, 550, 20)), (QSet<QPair<int, int>>{{0, 0}, {1, 0}}));
}

TEST(WalkRectangle, BreakFailureAndRefresh) {
  const TMapService s = WmsService();
  const TSamplingGrid g = SamplingGrid(s, 0, 0, 2500, 2500);  // 5 × 5 cells, refresh every 5
  int fetched = 0, refreshed = 0, asked = 0;
  TWalkCallbacks callbacks;
  callbacks.FetchCell = [&](const TTileIndex&) { return ++fetched < 4; };
  callbacks.Refresh = [&] { ++refreshed; };
  callbacks.BreakRequested = [&] { return ++asked > 1000; };
  long long visited = 0;
  EXPECT_EQ(WalkRectangle(s, s.ServiceCrs, g, callbacks, &visited), WalkEnd::FetchFailed);
  EXPECT_EQ(fetched, 4);

  fetched = 0;
  callbacks.FetchCell = [&](const TTileIndex&) { return ++fetched > 0; };
  asked = 0;
  EXPECT_EQ(WalkRectangle(s, s.ServiceCrs, g, callbacks, &visited), WalkEnd::Completed);
  EXPECT_EQ(visited, 25);
  EXPECT_EQ(asked, 25);     // once per cell
  EXPECT_EQ(refreshed, 5);  // after cells 5, 10, ..., 25

  asked = 0;
  callbacks.BreakRequested = [&] { return ++asked > 10; };
  EXPECT_EQ(WalkRectangle(s, s.ServiceCrs, g, callbacks, &visited), WalkEnd::Broken);
  EXPECT_EQ(visited, 10);
}

// A rectangle edge on a cell edge (to a millionth of a cell) takes no
// cell beyond it; a little more than that does. Tiles of 500 units.
TEST(WalkRectangle, EdgesOnCellEdgesTakeNoCellBeyond) {
  const TMapService s = WmsService();
  struct Case {
    double x1, y1, x2, y2;
    size_t cells;
  };
  const Case cases[] = {
      {0, 0, 1000, 1000, 4},
      {1000, 1000, 0, 0, 4},
      {-1e-4, -1e-4, 1000.0001, 1000.0001, 4},  // 2e-7 of a cell beyond
      {-0.01, 0, 1000, 1000, 6},                // 2e-5 of a cell: column -1 too
      {0, 0, 1000, 1000.01, 6},
      {100, 100, 400, 400, 1},  // inside one cell
      {500, 0, 500, 1000, 2},   // no width, on a cell edge: the cells a point there gets
      {640000, 490000, 640000, 490000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Walk(s, c.x1, c.y1, c.x2, c.y2).size(), c.cells) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  // The cells of the aligned rectangle are the four inside it.
  EXPECT_EQ(AsSet(Walk(s, 0, 0, 1000, 1000)), (QSet<QPair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Rows from the first corner, the cells of a row from its side.
  EXPECT_EQ(Walk(s, 1000, 1000, 0, 0), (std::vector<TTileIndex>{{1, 1}, {0, 1}, {1, 0}, {0, 0}}));
}

// The cursor that runs ahead of the walk meets the same cells in the same
// order, also when its budget of points per step runs out between cells.
TEST(CellCursor, MeetsTheWalksCellsInTheWalksOrder) {
  const TMapService s = WmsService();
  struct Case {
    double x1, y1, x2, y2;
    long long budget;
  };
  for (const Case& c : {Case{1000, 2000, 2250, 2100, 200000}, Case{2250, 2100, 1000, 2000, 200000},
                        Case{0, 0, 4990, 3010, 3}, Case{10, 10, 10, 10, 1}}) {
    const TSamplingGrid grid = SamplingGrid(s, c.x1, c.y1, c.x2, c.y2);
    TCellCursor cursor(s, s.ServiceCrs, grid);
    std::vector<TTileIndex> met;
    TTileIndex cell;
    for (TCellCursor::Step step; (step = cursor.Next(&cell, c.budget)) != TCellCursor::End;) {
      ASSERT_NE(step, TCellCursor::TransformFailed);
      if (step == TCellCursor::Found) met.push_back(cell);
    }
    EXPECT_EQ(cursor.Position(), static_cast<long long>(met.size()));
    const std::vector<TTileIndex> walked = Walk(s, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(met, walked) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
    EXPECT_EQ(CountWalkCells(s, s.ServiceCrs, grid), static_cast<long long>(walked.size()));
  }
  // Counted exactly however many cells there are.
  EXPECT_EQ(CountWalkCells(s, s.ServiceCrs, SamplingGrid(s, 0, 0, 500000, 500000), 1000), 1000000);
  // Cells whose indexes do not fit the grid's.
  EXPECT_EQ(CountWalkCells(s, s.ServiceCrs, SamplingGrid(s, 0, 0, 1e15, 1e15)), -1);
}

// The break marker is looked for at most every 50 ms, however often the
// walk asks; once seen the answer stays.
TEST(ThrottledCheck, AsksAtMostOncePerInterval) {
  qint64 now = 1000;
  int probes = 0;
  bool marker = false;
  TThrottledCheck check([&] { return ++probes, marker; }, 50, [&] { return now; });
  EXPECT_FALSE(check());  // the first call asks
  EXPECT_EQ(probes, 1);
  marker = true;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(check());
  now += 49;
  EXPECT_FALSE(check());
  EXPECT_EQ(probes, 1);
  now += 1;
  EXPECT_TRUE(check());
  EXPECT_EQ(probes, 2);
  marker = false;
  now += 1000;
  EXPECT_TRUE(check());
  EXPECT_EQ(probes, 2);
}

// Builds the four corners from a 100 × 50 box by scaling with 2, rotating and shifting, so the fit
// must return sides of 200 and 100. The corners run from the origin up the left side and round to
// the lower right, and the first one is taken over exactly as X and Y.
TEST(FitPlacement, RecoversRotationAndSides) {
  const double px[4] = {0, 0, 100, 100}, py[4] = {0, 50, 50, 0};
  for (double angle : {0.0, 0.1, -0.7, 3.0}) {
    double qx[4], qy[4];
    for (int i = 0; i < 4; ++i) {
      qx[i] = 5000000 + 2 * (px[i] * std::cos(angle) - py[i] * std::sin(angle));
      qy[i] = 7000000 + 2 * (px[i] * std::sin(angle) + py[i] * std::cos(angle));
    }
    const TPlacement p = FitPlacement(px, py, qx, qy);
    EXPECT_NEAR(p.Rotation, angle, 1e-10);  // corners are doubles near 5e6
    EXPECT_NEAR(p.Width, 200, 1e-8);
    EXPECT_NEAR(p.Height, 100, 1e-8);
    EXPECT_EQ(p.X, qx[0]);
    EXPECT_EQ(p.Y, qy[0]);
  }
}

// With the same system on both sides nothing is transformed: column 1274 × 500 gives X 637000, row
// 972 × 500 gives Y 486000, and the rotation is exactly 0.
TEST(PlanRaster, SameSystemsPlaceTheCellAsItIs) {
  const TMapService s = WmsService();
  TRasterRequest cell;
  cell.Column = 1274;
  cell.Row = 972;
  TPlannedRaster plan;
  ASSERT_TRUE(PlanRaster(s, s.ServiceCrs, QStringLiteral("/maps"), cell, &plan));
  EXPECT_EQ(plan.Placement.X, 637000);
  EXPECT_EQ(plan.Placement.Y, 486000);
  EXPECT_EQ(plan.Placement.Width, 500);
  EXPECT_EQ(plan.Placement.Rotation, 0);
  EXPECT_EQ(plan.Pixels.Width, 1000);
  EXPECT_EQ(plan.Pixels.Height, 1000);
  EXPECT_TRUE(plan.FileName.endsWith(QStringLiteral("OP_637000_486000_637500_486500.png")));
  EXPECT_TRUE(plan.Url.endsWith(QStringLiteral("&bbox=637000.000,486000.000,637500.000,486500.000&width=1000&height=1000")));
  const TRas ras = RasterRecordOf(plan);
  EXPECT_EQ(ras.PixelWidth, 1000);
  EXPECT_EQ(ras.FileName, plan.FileName);
  EXPECT_EQ(ras.X, 637000);

  TMapService hostile = s;
  // A template that would climb out of the folder makes the whole plan fail with an error text.
  hostile.FileNameTemplate = QStringLiteral("../../x");
  QString error;
  EXPECT_FALSE(PlanRaster(hostile, s.ServiceCrs, QStringLiteral("/maps"), cell, &plan, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(SingleRasterRequest, BoxOfTheCorners) {
  const TMapService s = WmsService();
  TRasterRequest r;
  // The corners come in reversed order, yet the request holds the minimum and positive sides.
  ASSERT_TRUE(SingleRasterRequest(s, s.ServiceCrs, 2400, 1900, 1100, 900, &r));
  EXPECT_FALSE(r.TileMode);
  EXPECT_EQ(r.MinX, 1100);
  EXPECT_EQ(r.MinY, 900);
  EXPECT_EQ(r.W, 1300);
  EXPECT_EQ(r.H, 1000);
  TPlannedRaster plan;
  ASSERT_TRUE(PlanRaster(s, s.ServiceCrs, QStringLiteral("/m"), r, &plan));
  // A single raster keeps the density of the tiles, 1000 pixels per 500 units: 1300 × 2 = 2600 and
  // 1000 × 2 = 2000.
  EXPECT_EQ(plan.Pixels.Width, 2600);
  EXPECT_EQ(plan.Pixels.Height, 2000);
  EXPECT_TRUE(plan.FileName.endsWith(QStringLiteral("OP_1100_900_2400_1900.png")));
}

}  // namespace
}  // namespace rastrel
