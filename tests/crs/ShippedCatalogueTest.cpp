// The default "proj.txt" shipped beside the program: names the program
// relies on, PROJ definitions equal to the EPSG ones, and windows that hold
// the system's area in Poland without enabled windows overlapping.
#include <gtest/gtest.h>
#include <proj.h>

#include <QFile>
#include <cmath>

#include "crs/Catalogue.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Reads the catalogue from the source tree and parses it line by line. Blank lines are skipped
// here and do not end the list, and lines marked with '#' are not left out, so systems below a gap
// or switched off are checked as well.
std::vector<TCoordSystem> ShippedSystems() {
  const QStringList lines = SplitTextLines(FromAnsi(test::ReadFileBytes(test::SourceDir() + "/data/Transf/proj.txt")));
  std::vector<TCoordSystem> systems;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty() || line.startsWith(u';')) continue;
    systems.push_back(ParseCoordSystemLine(line));
  }
  return systems;
}

// The pointer leads into the caller's vector, so the vector must outlive it. The first line with
// the name wins; null means there is none.
const TCoordSystem* Find(const std::vector<TCoordSystem>& all, const QString& name) {
  for (const auto& s : all)
    if (s.Name == name) return &s;
  return nullptr;
}

// The projection alone, without datum shift, as a PROJ operation taking
// radians: lets two definitions on different datum objects be compared.
QString ProjectionOnly(const QString& definition) {
  QStringList kept;
  for (QString token : definition.split(u' ', Qt::SkipEmptyParts)) {
    // The shift tokens go because they belong to the datum, and "+type=" goes because "+type=crs"
    // would make PROJ create a coordinate system, which proj_trans cannot apply to a point.
    if (token.startsWith("+towgs84") || token.startsWith("+type=") || token.startsWith("+nadgrids") ||
        token == "+wktext" || token == "+no_defs")
      continue;
    // Keeps the ellipsoid and drops the datum: "+proj=utm +zone=34 +datum=WGS84 +units=m +no_defs"
    // becomes "+proj=utm +zone=34 +ellps=WGS84 +units=m".
    if (token.startsWith("+datum=WGS84")) token = "+ellps=WGS84";
    kept << token;
  }
  return kept.join(u' ');
}

class ShippedCatalogueTest : public ::testing::Test {
 protected:
  // Each test gets its own context. PJ objects made in it have to be destroyed before TearDown
  // frees it.
  void SetUp() override { ctx_ = proj_context_create(); }
  void TearDown() override { proj_context_destroy(ctx_); }
  PJ_CONTEXT* ctx_ = nullptr;
};

TEST_F(ShippedCatalogueTest, NationalNamesAndCodes) {
  const auto all = ShippedSystems();
  const std::pair<const char*, const char*> expected[] = {
      {"1992", "2180"},     {"2000/5", "2176"},   {"2000/6", "2177"},     {"2000/7", "2178"},
      {"2000/8", "2179"},   {"1965/1", "3120"},   {"1965/2", "2172"},     {"1965/3", "2173"},
      {"1965/4", "2174"},   {"1965/5", "2175"},   {"GUGiK-80", "3328"},   {"1942/15", "3329"},
      {"1942/18", "3330"},  {"1942/21", "3331"},  {"1942/24", "3332"},    {"1942/15(6)", "3333"},
      {"1942/21(6)", "3334"}, {"WGS84", "4326"},  {"ETRS89", "4258"},     {"WGS84/UTM33N", "32633"},
      {"WGS84/UTM34N", "32634"}, {"WGS84/UTM35N", "32635"}, {"ETRS89/UTM33N", "25833"},
      {"ETRS89/UTM34N", "25834"}, {"ETRS89/UTM35N", "25835"}, {"Google Projection", "3857"},
  };
  for (const auto& [name, code] : expected) {
    const TCoordSystem* s = Find(all, QString::fromUtf8(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->EpsgCode, QString::fromUtf8(code)) << name;
  }
  // These five names are in the table above, whose loop stops the test when one is not found, so
  // the pointer can be used without another check.
  for (const char* on : {"1992", "2000/5", "2000/6", "2000/7", "2000/8"})
    EXPECT_TRUE(Find(all, QString::fromUtf8(on))->Enabled) << on;
}

TEST_F(ShippedCatalogueTest, EnabledWindowsDoNotOverlap) {
  const auto all = ShippedSystems();
  // Each pair is looked at once. A point inside two enabled windows would fit both systems, and
  // recognition would hang on their order.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const auto& a = all[i];
      const auto& b = all[j];
      if (!a.Enabled || !b.Enabled) continue;
      // Strict comparisons let windows share an edge: northings 0 to 10 and 10 to 20 do not
      // overlap, as 10 < 10 is false.
      const bool overlap = a.NorthMin < b.NorthMax && b.NorthMin < a.NorthMax && a.EastMin < b.EastMax &&
                           b.EastMin < a.EastMax;
      EXPECT_FALSE(overlap) << a.Name.toStdString() << " / " << b.Name.toStdString();
    }
}

// Every line's projection equals EPSG's to 1 mm, and its window holds the
// whole area of use of the system inside Poland.
TEST_F(ShippedCatalogueTest, DefinitionsMatchEpsgAndWindowsHoldTheArea) {
  for (const TCoordSystem& s : ShippedSystems()) {
    SCOPED_TRACE(s.Name.toStdString());
    PJ* epsg = proj_create(ctx_, ("EPSG:" + s.EpsgCode).toLatin1().constData());
    ASSERT_NE(epsg, nullptr);
    double west = 0, south = 0, east = 0, north = 0;
    // PROJ gives the area in degrees, which are then cut to Poland and drawn in by 0.05 on each
    // side.
    ASSERT_TRUE(proj_get_area_of_use(ctx_, epsg, &west, &south, &east, &north, nullptr));
    // Poland's extent, kept a little inside.
    // (Some ETRS89 UTM areas lie north of Poland: then Poland's latitudes.)
    south = std::max(south, 49.0) + 0.05;
    north = std::min(north, 54.84) - 0.05;
    // An area starting at 56 degrees gives south 56.05 and north at most 54.79. The range is then
    // empty, and the latitudes 49.05 to 54.79 take its place.
    if (south >= north) south = 49.05, north = 54.79;
    west = std::max(west, 14.12) + 0.05;
    east = std::min(east, 24.15) - 0.05;
    const char* epsgString = proj_as_proj_string(ctx_, epsg, PJ_PROJ_4, nullptr);
    ASSERT_NE(epsgString, nullptr);
    const QString ours = ProjectionOnly(s.ProjDefinition);
    // The string belongs to `epsg`, so it is copied here, before proj_destroy frees it.
    const QString theirs = ProjectionOnly(QString::fromLatin1(epsgString));
    proj_destroy(epsg);
    const bool geographic = ours.startsWith("+proj=longlat");
    EXPECT_EQ(geographic, theirs.startsWith("+proj=longlat"));
    // Degrees need no projection, so for a geographic system both stay null and just the window is
    // checked.
    PJ* a = geographic ? nullptr : proj_create(ctx_, ours.toLatin1().constData());
    PJ* b = geographic ? nullptr : proj_create(ctx_, theirs.toLatin1().constData());
    if (!geographic) {
      ASSERT_TRUE(a && b) << ours.toStdString() << " | " << theirs.toStdString();
    }
    // Eleven steps each way, 121 points, with the edges of the area included.
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) {
        const double lat = south + (north - south) * i / 10, lon = west + (east - west) * j / 10;
        double n = lat, e = lon;
        if (!geographic) {
          // A bare projection takes radians, longitude first, and returns east in x and north in
          // y. The tests and WindowHolds take north first, hence the swap into n and e below.
          const PJ_COORD in = proj_coord(lon * M_PI / 180, lat * M_PI / 180, 0, 0);
          const PJ_COORD pa = proj_trans(a, PJ_FWD, in), pb = proj_trans(b, PJ_FWD, in);
          EXPECT_NEAR(pa.xy.x, pb.xy.x, 0.001);
          EXPECT_NEAR(pa.xy.y, pb.xy.y, 0.001);
          n = pa.xy.y, e = pa.xy.x;
        }
        EXPECT_TRUE(WindowHolds(s, n, e)) << lat << " " << lon << " -> " << n << " " << e;
      }
    if (a) proj_destroy(a);
    if (b) proj_destroy(b);
  }
}

}  // namespace
}  // namespace rastrel
