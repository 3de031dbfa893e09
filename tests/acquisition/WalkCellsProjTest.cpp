// The cells of the rectangle walk against PROJ: a dense grid of ground
// points over the rectangle (every 1/20 of a cell, the edges every 1/2000,
// a ten-thousandth of a cell inside them) carried by PROJ alone gives the
// cells with ground inside; the walk must give exactly those, each once.
#include <gtest/gtest.h>

#include <proj.h>
#include <QSet>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "acquisition/RectangleWalk.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "tests/acquisition/AcquisitionTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using Cell = std::pair<int, int>;

// The definition PROJ is given for a system name. The Google system has a function of its own;
// other names are looked up in the catalogue, so the suite must have loaded it first. An unknown
// name is recorded as a failure and the definition stays empty.
QString Definition(const QString& system) {
  if (system == QLatin1String("Google Projection")) return GoogleProjectionDefinition();
  QString definition;
  EXPECT_TRUE(FindSystemDefinition(system, &definition)) << system.toStdString();
  return definition;
}

// PROJ from one catalogue system to another, easting (longitude) first.
struct Proj {
  // Each object has a context of its own and frees it in the destructor, after the transformation
  // made in it. Objects are built in place and not copied, as each frees its own handles.
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = nullptr;
  Proj(const QString& from, const QString& to) {
    PJ* raw = proj_create_crs_to_crs(ctx, Definition(from).toLatin1().constData(),
                                     Definition(to).toLatin1().constData(), nullptr);
    // Normalising returns a new object, so the raw one is destroyed here and only the result is
    // kept.
    pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
    if (raw) proj_destroy(raw);
  }
  ~Proj() {
    if (pj) proj_destroy(pj);
    proj_context_destroy(ctx);
  }
  // Replaces the point with its image in the target system, at height and time zero.
  void Carry(double* x, double* y) const {
    const PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(*x, *y, 0, 0));
    *x = c.xy.x;
    *y = c.xy.y;
  }
};

class WalkCellsProj : public ::testing::Test {
 protected:
  // Runs once before the tests of the suite. The catalogue has to be in use before any system is
  // looked up by name or code.
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueFile(test::SourceDir() + QStringLiteral("/data/Transf/proj.txt")));
    SetAutoAngles(true);
  }
};

// Tiles of a geographic pyramid (two tiles of 180° at level 0), rows from
// the top.
TMapService GeographicTms(int level) {
  TMapService s = test::TmsService();
  s.Projection = QStringLiteral("EPSG:4326");
  s.ServiceCrs = SystemNameForCode(QStringLiteral("4326"));
  s.UpperLeftX = -180;
  s.UpperLeftY = 90;
  s.LowerRightX = 180;
  s.LowerRightY = -90;
  s.Level = level;
  // The tile side halves with each level: 180 / 16384 = 0.010986° at level 14 and half of that at
  // level 15. Level 0 has two columns and one row.
  s.TileSizeX = s.TileSizeY = 180.0 / (1 << level);
  return s;
}

// A WMS in degrees: cells of `size` degrees anchored at (0, 0).
TMapService DegreeWms(double size) {
  TMapService s = test::WmsService(QStringLiteral("VERSION=1.1.1&SRS=EPSG:4326"), QStringLiteral("EPSG:4326"),
                                   SystemNameForCode(QStringLiteral("4326")));
  // The tile sizes change together with the service's sizes, since Oracle measures its cells by
  // the tile sizes.
  s.SizeX = s.SizeY = s.TileSizeX = s.TileSizeY = size;
  return s;
}

// Finds the expected cells without the walk: sample points are spread over the rectangle, carried
// to the service's system by PROJ and rounded down to a cell, and the set keeps each cell once.
// The points come in two passes, a grid over the whole area and much denser lines along the four
// edges.
std::set<Cell> Oracle(const TMapService& s, const QString& drawing, double x1, double y1, double x2, double y2) {
  Proj proj(drawing, s.ServiceCrs);
  std::set<Cell> cells;
  const auto add = [&](double x, double y) {
    if (drawing != s.ServiceCrs) proj.Carry(&x, &y);
    const double u = (x - s.UpperLeftX) / s.TileSizeX;
    // The row is counted from the upper edge or from the lower one, as the service numbers its
    // rows.
    const double v = s.RowsFromTop() ? (s.UpperLeftY - y) / s.TileSizeY : (y - s.LowerRightY) / s.TileSizeY;
    const Cell c{static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v))};
    // Cells outside the served range are left out, because the walk is expected to leave them out
    // too.
    if (!s.BoundedCells ||
        (c.first >= s.MinTileCol && c.first <= s.MaxTileCol && c.second >= s.MinTileRow && c.second <= s.MaxTileRow))
      cells.insert(c);
  };
  // Cells along each side of the rectangle, in the service's grid.
  const auto cellsAlong = [&](double ax, double ay, double bx, double by) {
    // Only the two ends are carried and the straight distance between them is taken, which is
    // enough to choose a density of points.
    if (drawing != s.ServiceCrs) {
      proj.Carry(&ax, &ay);
      proj.Carry(&bx, &by);
    }
    return std::hypot((bx - ax) / s.TileSizeX, (by - ay) / s.TileSizeY);
  };
  const double across = cellsAlong(x1, y1, x2, y1), up = cellsAlong(x1, y1, x1, y2);
  // Twenty intervals for each cell and one more, so even a tiny side has at least one. A side of
  // 4.5 cells gets 91.
  const int nx = static_cast<int>(std::ceil(20 * across)) + 1, ny = static_cast<int>(std::ceil(20 * up)) + 1;
  // The inset is a ten-thousandth of a cell, expressed as a part of the side: 0.00002 for a side
  // of 5 cells. A point exactly on the far edge could round down to the next cell, which the
  // rectangle only touches.
  const double insetX = 1e-4 / std::max(across, 1e-9), insetY = 1e-4 / std::max(up, 1e-9);
  // This also serves rectangles picked backwards, where b is less than a and the step is negative.
  const auto at = [](double a, double b, double t) { return a + t * (b - a); };
  const auto inside = [](double t, double inset) { return std::clamp(t, inset, 1 - inset); };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      add(at(x1, x2, inside(double(i) / nx, insetX)), at(y1, y2, inside(double(j) / ny, insetY)));
  // The edges are sampled a hundred times more densely, because a cell cut only by a thin corner
  // or sliver of the rectangle can slip between the points of the grid.
  const int ex = 100 * nx, ey = 100 * ny;
  for (int i = 0; i <= ex; ++i) {
    const double x = at(x1, x2, inside(double(i) / ex, insetX));
    add(x, at(y1, y2, insetY));
    add(x, at(y1, y2, 1 - insetY));
  }
  for (int j = 0; j <= ey; ++j) {
    const double y = at(y1, y2, inside(double(j) / ey, insetY));
    add(at(x1, x2, insetX), y);
    add(at(x1, x2, 1 - insetX), y);
  }
  return cells;
}

// Longitude and latitude in degrees; the test carries them to the drawing's system before it
// builds rectangles around them.
struct Place {
  const char* name;
  double lon, lat;
};
// Near the ends of Poland, and in the middle.
const Place kPlaces[] = {
    {"west", 14.2, 53.4}, {"east", 24.0, 50.9}, {"north", 18.3, 54.8}, {"south", 22.8, 49.05}, {"middle", 19.4, 52.1}};

struct ServiceCase {
  const char* name;
  TMapService service;
  const char* drawing;
  // Metres for most cases but degrees for the WGS84 drawing, hence 0.013 there: about 1.4 km from
  // south to north.
  double size;  // of the rectangle, drawing units
};

// Each service is tried at each place with several rectangles. For each one the walk's cells must
// equal the Oracle's, come without repeats, and agree in number with CountWalkCells.
TEST_F(WalkCellsProj, CellsEqualThoseOfADenseGridCarriedByProj) {
  TMapService metre = test::WmsService();
  metre.TileSizeX = metre.TileSizeY = 200;
  TMapService wmts = GeographicTms(14);
  // The name matters: it makes the loop below limit the served cells.
  wmts.ServiceName = QStringLiteral("WMTS");
  TMapService mercator = test::TmsService();
  const std::vector<ServiceCase> services = {
      {"metre WMS under 1992", metre, "1992", 1000},
      {"1992 WMS under 2000/7", metre, "2000/7", 1000},
      {"0.002 degree WMS under 1992", DegreeWms(0.002), "1992", 1000},
      {"4326 TMS level 15 under 1992", GeographicTms(15), "1992", 1500},
      {"4326 WMTS level 14 under 1992", wmts, "1992", 900},
      {"1992 WMS under degrees", metre, "WGS84", 0.013},
      {"Web Mercator XYZ under 2000/7", mercator, "2000/7", 1200},
  };
  for (const ServiceCase& sc : services) {
    const QString drawing = QString::fromLatin1(sc.drawing);
    Proj toDrawing(QStringLiteral("WGS84"), drawing);
    for (const Place& place : kPlaces) {
      double cx = place.lon, cy = place.lat;
      if (drawing != QLatin1String("WGS84")) toDrawing.Carry(&cx, &cy);
      struct Rect {
        const char* what;
        double x1, y1, x2, y2;
      };
      std::vector<Rect> rects = {
          {"across", cx - sc.size / 2, cy - sc.size / 3, cx + sc.size / 2, cy + sc.size / 3},
          {"picked backwards", cx + sc.size / 3, cy + sc.size / 2, cx - sc.size / 3, cy - sc.size / 2},
          {"small", cx, cy, cx + sc.size / 50, cy + sc.size / 60},
      };
      // Long enough that its carried sides bend by a good part of a cell.
      if (place.name == std::string("middle"))
        rects.push_back({"long strip", cx - 20 * sc.size, cy - sc.size, cx + 20 * sc.size, cy + sc.size});
      // A rectangle from a cell corner: carried from the service's grid,
      // or on cell edges where the systems agree.
      {
        TMapService s = sc.service;
        Proj toService(drawing, s.ServiceCrs), back(s.ServiceCrs, drawing);
        double gx = cx, gy = cy;
        if (drawing != s.ServiceCrs) toService.Carry(&gx, &gy);
        // The grid corner nearest to the place, as whole numbers of cells from the service's
        // origin.
        const double u = std::round((gx - s.UpperLeftX) / s.TileSizeX);
        const double v =
            std::round(s.RowsFromTop() ? (s.UpperLeftY - gy) / s.TileSizeY : (gy - s.LowerRightY) / s.TileSizeY);
        double ax = s.UpperLeftX + u * s.TileSizeX;
        double ay = s.RowsFromTop() ? s.UpperLeftY - v * s.TileSizeY : s.LowerRightY + v * s.TileSizeY;
        // Three cells by two. Where the systems agree, the neighbours are only touched along their
        // edges, so exactly 6 cells are expected and a rounding slip would add or lose a row or
        // column.
        double bx = ax + 3 * s.TileSizeX, by = ay + 2 * s.TileSizeY;
        if (drawing != s.ServiceCrs) {
          back.Carry(&ax, &ay);
          back.Carry(&bx, &by);
        }
        rects.push_back({"from a cell corner", ax, ay, bx, by});
        // From a twentieth to a tenth of the rectangle above: about 0.15 to 0.3 of a cell across
        // and 0.1 to 0.2 up, so it stays clear of the cell's edges.
        rects.push_back(
            {"inside one cell", ax + (bx - ax) / 20, ay + (by - ay) / 20, ax + (bx - ax) / 10, ay + (by - ay) / 10});
      }
      for (const Rect& r : rects) {
        TMapService s = sc.service;
        if (s.ServiceName == QLatin1String("WMTS")) {
          // Served cells end in the rectangle's middle.
          double gx = cx, gy = cy;
          Proj(drawing, s.ServiceCrs).Carry(&gx, &gy);
          s.BoundedCells = true;
          // The served columns begin at the place's own cell and the rows end at it. A rectangle
          // around the place therefore has cells on both sides of each limit, which tests that the
          // walk drops the unserved ones.
          s.MinTileCol = static_cast<int>(std::floor((gx - s.UpperLeftX) / s.TileSizeX));
          s.MaxTileCol = s.MinTileCol + 1000;
          s.MinTileRow = 0;
          s.MaxTileRow = static_cast<int>(std::floor((s.UpperLeftY - gy) / s.TileSizeY));
        }
        const std::string label = std::string(sc.name) + ", " + place.name + ", " + r.what;
        std::vector<TTileIndex> walked;
        TWalkCallbacks callbacks;
        callbacks.FetchCell = [&](const TTileIndex& c) {
          walked.push_back(c);
          return true;
        };
        // The walk and the count get the same grid, so their results can be compared.
        const TSamplingGrid grid = SamplingGrid(s, r.x1, r.y1, r.x2, r.y2);
        ASSERT_EQ(WalkRectangle(s, drawing, grid, callbacks), WalkEnd::Completed) << label;
        std::set<Cell> got;
        for (const TTileIndex& c : walked) got.insert({c.Column, c.Row});
        // The set merges repeats while the list keeps them, so differing sizes mean that a cell
        // was fetched twice.
        EXPECT_EQ(got.size(), walked.size()) << label << ": a cell twice";
        // Equality works both ways: a missed cell fails, and so does one without ground inside.
        EXPECT_EQ(got, Oracle(s, drawing, r.x1, r.y1, r.x2, r.y2)) << label;
        EXPECT_EQ(CountWalkCells(s, drawing, grid), static_cast<long long>(walked.size())) << label;
      }
    }
  }
}

// The sampling walk the program had: points at the grid's steps, row by
// row, each cell at its first point.
std::vector<TTileIndex> SamplingWalk(const TMapService& s, const QString& drawing, const TSamplingGrid& g) {
  std::vector<TTileIndex> cells;
  std::set<Cell> seen;
  const TPreparedTransform toService = PrepareTransform(drawing, s.ServiceCrs, true);
  // Both limits are included, so the last row and the last column of points are visited too.
  for (int r = 0; r <= g.Ny; ++r)
    for (int c = 0; c <= g.Nx; ++c) {
      TTileIndex cell;
      EXPECT_TRUE(PointToTile(s, toService, g.X1 + c * g.StepX, g.Y1 + r * g.StepY, &cell));
      // A cell is marked as seen before it is tested for being served, so an unserved cell is
      // tested only once. The list keeps the order of first visits, which the set alone would
      // lose.
      if (seen.insert({cell.Column, cell.Row}).second && CellServed(s, cell)) cells.push_back(cell);
    }
  return cells;
}

// Where the sampling walk met the right cells, the cells come in its order.
TEST_F(WalkCellsProj, SamplingWalksOrderWhereItsCellsWereRight) {
  TMapService metre = test::WmsService();
  metre.TileSizeX = metre.TileSizeY = 200;
  const TMapService mercator = test::TmsService();
  struct Case {
    const char* name;
    TMapService service;
    const char* drawing;
    double east, north, width, height;
  };
  // A negative width or height puts the second corner before the first, as when the user picks
  // backwards: 640310 - 1010 = 639300.
  const Case cases[] = {
      {"metre WMS under 1992", metre, "1992", 639010, 489010, 580, 580},
      {"metre WMS under 1992, backwards", metre, "1992", 640310, 490170, -1010, -730},
      {"1992 WMS under 2000/7", metre, "2000/7", 7500123, 5780456, 1300, 900},
      {"1992 WMS under 2000/7, backwards", metre, "2000/7", 7501423, 5781356, -1300, -900},
      {"0.01 degree WMS under 1992", DegreeWms(0.01), "1992", 637001, 486001, 8, 6},
      {"Web Mercator XYZ under 2000/7", mercator, "2000/7", 7500123, 5780456, 1100, 700},
  };
  int compared = 0;
  for (const Case& c : cases) {
    const QString drawing = QString::fromLatin1(c.drawing);
    // The same grid drives both walks, so a difference in order can come only from the walks
    // themselves.
    const TSamplingGrid grid = SamplingGrid(c.service, c.east, c.north, c.east + c.width, c.north + c.height);
    const std::vector<TTileIndex> before = SamplingWalk(c.service, drawing, grid);
    std::vector<TTileIndex> now;
    TWalkCallbacks callbacks;
    callbacks.FetchCell = [&](const TTileIndex& cell) {
      now.push_back(cell);
      return true;
    };
    ASSERT_EQ(WalkRectangle(c.service, drawing, grid, callbacks), WalkEnd::Completed) << c.name;
    std::set<Cell> a, b;
    // The sets ignore order and show whether both walks found the same cells. Only then does
    // comparing the lists say something about order.
    for (const TTileIndex& t : before) a.insert({t.Column, t.Row});
    for (const TTileIndex& t : now) b.insert({t.Column, t.Row});
    if (a != b) continue;  // the sampling walk missed a cell or took one beyond an edge
    ++compared;
    EXPECT_EQ(now, before) << c.name;
  }
  // Skipped cases do not fail by themselves, so without this limit the test could pass having
  // compared nothing. At least four of the six must take part.
  EXPECT_GE(compared, 4);
}

}  // namespace
}  // namespace rastrel
