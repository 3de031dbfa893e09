// The national formulas against PROJ computing the same model, and the
// edge cases of the national-to-national transformation.
#include "crs/NationalSystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/crs/CrsTestSupport.h"
#include "tests/crs/ProjReference.h"

namespace rastrel {
namespace {

using test::ProjOp;

// Seventeen significant digits bring a double back unchanged, so PROJ works with the same
// parameters to double precision.
QString Num(long double v) { return QString::number(static_cast<double>(v), 'g', 17); }

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After an unknown
// name the test therefore goes on with a side that was not set up.
TNationalSide Side(const char* name, bool apply1965 = false) {
  TNationalSide s;
  EXPECT_TRUE(SetUpNationalSide(QString::fromUtf8(name), apply1965, &s)) << name;
  return s;
}

// PROJ's definition of the same model: its transverse Mercator with our
// parameters, and for the double projection its inverse spherical
// transverse Mercator followed by its spherical stereographic.
QString ProjModel(const TNationalProjection& p) {
  // Both ETRF89 and WGS84 sides use GRS80; only the 1942 datum takes the Krasovsky ellipsoid.
  const QString ellps = p.datum == dt1942 ? "krass" : "GRS80";
  if (!p.doubleProjection)
    return QString("+proj=tmerc +algo=poder_engsager +ellps=%1 +lat_0=0 +lon_0=%2 +k=%3 +x_0=%4 +y_0=%5")
        .arg(ellps, Num(p.lambda0), Num(p.m0), Num(p.FE), Num(p.FN));
  // The first step gives plane metres at scale 1. The second reads them as a transverse Mercator
  // of the sphere and returns spherical latitude and longitude. The stereographic step projects
  // those, with the central latitude worked out in radians and converted to the degrees PROJ
  // expects. Longitudes on the sphere count from the central meridian, hence lon_0=0 there.
  return QString(
             "+proj=pipeline +step +proj=tmerc +algo=poder_engsager +ellps=%1 +lon_0=%2 +k=1 +x_0=0 +y_0=0 "
             "+step +inv +proj=tmerc +R=%3 +lon_0=0 +k=1 +x_0=0 +y_0=0 "
             "+step +proj=stere +R=%3 +lat_0=%4 +lon_0=0 +k_0=%5 +x_0=%6 +y_0=%7")
      .arg(ellps, Num(p.lambda0), Num(p.R), Num(p.C / p.R * 180 / M_PI), Num(p.m0), Num(p.FE), Num(p.FN));
}

// Limits in degrees, latitude first.
struct Area {
  const char* name;
  double lat0, lat1, lon0, lon1;
};

// Each system over the part of Poland it is used for (a little more).
const Area kAreas[] = {
    {"1992", 49.0, 54.9, 14.1, 24.2},     {"2000/5", 50.2, 55.0, 13.5, 16.5},
    {"2000/6", 49.3, 55.0, 16.5, 19.5},   {"2000/7", 49.0, 54.6, 19.5, 22.5},
    {"2000/8", 49.0, 54.5, 22.5, 24.5},   {"1965/1", 49.0, 52.4, 18.0, 24.2},
    {"1965/2", 51.3, 54.5, 19.0, 24.0},   {"1965/3", 52.1, 54.9, 14.1, 20.0},
    {"1965/4", 49.3, 53.4, 14.1, 19.1},   {"1965/5", 49.3, 51.4, 18.3, 19.7},
    {"GUGiK-80", 49.0, 54.9, 14.1, 24.2}, {"1942/15", 49.0, 55.0, 13.5, 16.5},
    {"1942/18", 49.0, 55.0, 16.5, 19.5},  {"1942/21", 49.0, 55.0, 19.5, 22.5},
    {"1942/24", 49.0, 55.0, 22.5, 25.5},  {"1942/15(6)", 49.0, 55.0, 12.0, 18.0},
    {"1942/21(6)", 49.0, 55.0, 18.0, 24.0},
};

// Calls f(lat, lon) on an even grid that includes all four edges, (steps + 1) squared points: 12
// steps give 169. steps must not be zero, since it is the divisor.
template <typename F>
void ForGrid(const Area& a, int steps, F f) {
  for (int i = 0; i <= steps; ++i)
    for (int j = 0; j <= steps; ++j) f(a.lat0 + (a.lat1 - a.lat0) * i / steps, a.lon0 + (a.lon1 - a.lon0) * j / steps);
}

// Each tolerance is one unit in the last decimal place quoted, for example 1e-5 for 6367449.14577.
TEST(EllipsoidTest, ConstantsOfTheTables) {
  EXPECT_NEAR(static_cast<double>(Grs80Ellipsoid().e), 0.0818191910428, 1e-13);
  EXPECT_NEAR(static_cast<double>(Grs80Ellipsoid().A), 6367449.14577, 1e-5);
  EXPECT_NEAR(static_cast<double>(Grs80Ellipsoid().alpha[0]), 8.3773182e-4, 1e-11);
  EXPECT_NEAR(static_cast<double>(KrasovskyEllipsoid().e), 0.0818133340169, 1e-13);
  EXPECT_NEAR(static_cast<double>(KrasovskyEllipsoid().A), 6367558.49687, 1e-5);
  EXPECT_NEAR(static_cast<double>(KrasovskyEllipsoid().alpha[0]), 8.3761176e-4, 1e-11);
}

// Forward within 0.01 mm of PROJ for transverse Mercator, 0.1 mm where the
// double projection adds PROJ's spherical legs; the inverse likewise.
TEST(NationalProjectionTest, ForwardAndInverseAgreeWithProj) {
  for (const Area& a : kAreas) {
    SCOPED_TRACE(a.name);
    const TNationalProjection p = Side(a.name).projection;
    const double tol = p.doubleProjection ? 1e-4 : 1e-5;
    const ProjOp proj(ProjModel(p));
    double worst = 0;
    ForGrid(a, 12, [&](double lat, double lon) {
      double n = 0, e = 0, pn = 0, pe = 0;
      NationalForward(p, lat, lon, n, e);
      proj.Project(lat, lon, pn, pe);
      // Only the largest error is kept, so a bad system fails once with its name instead of once
      // per grid point.
      worst = std::max({worst, std::fabs(n - pn), std::fabs(e - pe)});
      double ilat = 0, ilon = 0, plat = 0, plon = 0;
      // Both inverses start from PROJ's plane coordinates, so an error of our forward formula
      // cannot leak into this comparison.
      NationalInverse(p, pn, pe, ilat, ilon);
      proj.Unproject(pn, pe, plat, plon);
      // Degrees become metres at 111320 m per degree, and longitude shrinks with the cosine of the
      // latitude: at 52 degrees one degree of longitude is about 68500 m.
      const double dn = (ilat - plat) * 111320, de = (ilon - plon) * 111320 * std::cos(lat * M_PI / 180);
      worst = std::max({worst, std::fabs(dn), std::fabs(de)});
    });
    EXPECT_LT(worst, tol);
  }
}

// The inverse of the double projection carries its fifth-order real terms:
// forward then inverse returns within 0.01 mm over the whole area.
TEST(NationalProjectionTest, DoubleProjectionRoundTrip) {
  for (const Area& a : kAreas) {
    const TNationalProjection p = Side(a.name).projection;
    if (!p.doubleProjection) continue;
    SCOPED_TRACE(a.name);
    double worst = 0;
    ForGrid(a, 20, [&](double lat, double lon) {
      double n = 0, e = 0, ilat = 0, ilon = 0;
      NationalForward(p, lat, lon, n, e);
      NationalInverse(p, n, e, ilat, ilon);
      // The returned position is projected again, so the error comes out directly in plane metres.
      // An error shared by both directions could cancel here; the comparison with PROJ above
      // covers that.
      double n2 = 0, e2 = 0;
      NationalForward(p, ilat, ilon, n2, e2);
      worst = std::max({worst, std::fabs(n2 - n), std::fabs(e2 - e)});
    });
    EXPECT_LT(worst, 1e-5);
  }
}

// Applied to geocentric X, Y, Z in metres. m is indexed by row and then column, and the offset is
// added after the matrix.
struct Affine {
  double off[3];
  double m[3][3];
};

// PROJ names the matrix elements s11 to s33, row first and counted from 1, hence the + 1 on both
// indices.
QString AffineStep(const Affine& a) {
  QString s = QString("+step +proj=affine +xoff=%1 +yoff=%2 +zoff=%3").arg(Num(a.off[0]), Num(a.off[1]), Num(a.off[2]));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s += QString(" +s%1%2=%3").arg(r + 1).arg(c + 1).arg(Num(a.m[r][c]));
  return s;
}

// X' = m·X + off for the datum shifts as published: a similarity about a
// centre (S1, S2), a shift then a rotation (H1), a rotation then a shift (H2).
Affine AboutCentre(const double d[3][3], const double shift[3], const double centre[3]) {
  // d is the matrix less the identity. X' = X + d(X - centre) + shift is multiplied out to m = I +
  // d and off = shift - d * centre, so the centre itself moves by the shift alone. For the first
  // row of S1 the offset is -0.0322 - 0.0425, about -0.0747 m.
  Affine a{};
  for (int r = 0; r < 3; ++r) {
    a.off[r] = shift[r];
    for (int c = 0; c < 3; ++c) {
      a.m[r][c] = (r == c ? 1 : 0) + d[r][c];
      a.off[r] -= d[r][c] * centre[c];
    }
  }
  return a;
}

// Takes ETRF89 to WGS84.
Affine S1() {
  const double d[3][3] = {{-5.102e-8, -7.46e-9, 4.804e-8}, {7.46e-9, -5.102e-8, 6.152e-8}, {-4.804e-8, -6.152e-8, -5.102e-8}};
  const double t[3] = {-0.0322, -0.0347, -0.0507}, c[3] = {3696570.6591, 1297521.5905, 5011111.1273};
  return AboutCentre(d, t, c);
}
// Takes WGS84 back to ETRF89. The matrix part and the shift are those of S1 with opposite signs,
// and the centre is S1's centre after its shift, to 0.1 mm. Changing S1 alone would break the
// pair.
Affine S2() {
  const double d[3][3] = {{5.102e-8, 7.46e-9, -4.804e-8}, {-7.46e-9, 5.102e-8, -6.152e-8}, {4.804e-8, 6.152e-8, 5.102e-8}};
  const double t[3] = {0.0322, 0.0347, 0.0507}, c[3] = {3696570.6268, 1297521.5559, 5011111.0767};
  return AboutCentre(d, t, c);
}
// Takes the 1942 datum to WGS84. The shift comes before the matrix, X' = m(X + t), so the offset
// must be m * t. Its first element is about 33.4303 rather than 33.4297; that 0.6 mm is far above
// the 0.01 mm limit of the test, so the order matters.
Affine H1() {
  const double m[3][3] = {{1 - 8.4078048e-7, -4.08959962e-6, -2.5614575e-7},
                          {4.08960007e-6, 1 - 8.4078196e-7, 1.73888389e-6},
                          {2.5613864e-7, -1.73888494e-6, 1 - 8.4077363e-7}};
  const double t[3] = {33.4297, -146.5746, -76.2865};
  // The offsets are summed up in the loop and must start from zero.
  Affine a{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.m[r][c] = m[r][c], a.off[r] += m[r][c] * t[c];
  return a;
}
// Takes WGS84 to the 1942 datum. Here the matrix comes first, so the published shift is the offset
// as it stands.
Affine H2() {
  return Affine{{-33.4297, 146.5746, 76.2865},
                {{1 + 8.407644e-7, 4.08960694e-6, 2.5613907e-7},
                 {-4.0896065e-6, 1 + 8.4076292e-7, -1.73888787e-6},
                 {-2.5614618e-7, 1.73888682e-6, 1 + 8.4077125e-7}}};
}

TEST(DatumChangeTest, AgreesWithProjAffineBetweenCartesianCoordinates) {
  struct Case {
    TDatum from, to;
    std::vector<Affine> steps;
  };
  // The steps stand in the order they are applied. ETRF89 and 1942 have no direct shift between
  // them and go through WGS84 both ways.
  const Case cases[] = {
      {dtEtrf89, dtWgs84, {S1()}},      {dtWgs84, dtEtrf89, {S2()}}, {dt1942, dtWgs84, {H1()}},
      {dtWgs84, dt1942, {H2()}},        {dtEtrf89, dt1942, {S1(), H2()}}, {dt1942, dtEtrf89, {H1(), S2()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // The cart step turns longitude and latitude on the source ellipsoid into geocentric
    // coordinates, where the affine steps apply. The inverse step at the end uses the target
    // ellipsoid.
    QString pipe = QString("+proj=pipeline +step +proj=cart +ellps=%1").arg(c.from == dt1942 ? "krass" : "GRS80");
    for (const Affine& a : c.steps) pipe += " " + AffineStep(a);
    pipe += QString(" +step +inv +proj=cart +ellps=%1").arg(c.to == dt1942 ? "krass" : "GRS80");
    const ProjOp proj(pipe);
    double worst = 0;
    ForGrid({"", 49.0, 55.0, 14.0, 24.2}, 10, [&](double lat, double lon) {
      double la = lat, lo = lon;
      ChangeDatum(c.from, c.to, la, lo);
      // This pipeline takes radians with longitude first, while ChangeDatum works in degrees with
      // latitude first. The point starts at height 0, and the height that comes out is not
      // compared.
      double x = lon * M_PI / 180, y = lat * M_PI / 180, z = 0;
      proj.Fwd(x, y, z);
      worst = std::max({worst, std::fabs(la - y * 180 / M_PI) * 111320,
                        std::fabs(lo - x * 180 / M_PI) * 111320 * std::cos(lat * M_PI / 180)});
    });
    EXPECT_LT(worst, 1e-5);
  }
}

// Gives each test fresh folders holding the shipped 1965 tables. The reset has to come first,
// because it creates the program folder into which the tables are copied.
class NationalToNationalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetCatalogueFolders();
    test::UseShipped1965Tables();
  }
  // Moves n and e in place, with the same correction request made for both sides.
  static void Carry(const char* from, const char* to, bool apply, double& n, double& e) {
    NationalToNational(Side(from, apply), Side(to, apply), n, e);
  }
};

// The projection is the same on both sides and only the datum differs, WGS84 without the suffix
// and ETRF89 with it.
TEST_F(NationalToNationalTest, SameZoneWithEtrf89SuffixIsOnlyTheSmallShift) {
  double n = 5800000, e = 6500000;
  Carry("2000/6", "2000/6 ETRF89", false, n, e);
  const double d = std::hypot(n - 5800000, e - 6500000);
  // The lower bound shows that the shift was applied at all. S1 shifts its centre by about 0.07 m
  // in space, part of which is height and does not show in the plane.
  EXPECT_GT(d, 0.01);
  EXPECT_LT(d, 0.15);
}

TEST_F(NationalToNationalTest, SameSystemReturnsThePoint) {
  for (const char* name : {"1992", "2000/7", "1965/3", "GUGiK-80", "1942/21(6)"}) {
    const TNationalProjection p = Side(name).projection;
    double n = 0, e = 0;
    NationalForward(p, 52.3, 19.2, n, e);
    const double n0 = n, e0 = e;
    Carry(name, name, true, n, e);
    // 1e-6 m is far tighter than the 2 mm allowed below for running both correction tables in
    // turn.
    EXPECT_NEAR(n, n0, 1e-6) << name;
    EXPECT_NEAR(e, e0, 1e-6) << name;
  }
}

TEST_F(NationalToNationalTest, Zone1CorrectionMovesByDecimetres) {
  // The same point is carried twice with only the correction switched, so the distance between the
  // results is the effect of the table. The lower bound fails if the table was not used.
  double n1 = 5500000, e1 = 4600000, n2 = n1, e2 = e1;
  Carry("1965/1", "1992", false, n1, e1);
  Carry("1965/1", "1992", true, n2, e2);
  const double d = std::hypot(n1 - n2, e1 - e2);
  EXPECT_GT(d, 0.01);
  EXPECT_LT(d, 1.0);
}

TEST_F(NationalToNationalTest, CorrectionDirectionsUndoEachOther) {
  const auto set = Current1965Corrections();
  ASSERT_TRUE(set);
  for (int zone = 1; zone <= 5; ++zone) {
    const T1965Correction* d1 = set->Find(zone, 1);
    const T1965Correction* d2 = set->Find(zone, 2);
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->Degree, zone == 5 ? 12 : 16);
    // (d+1)(d+2)/2 coefficients: 13 * 14 / 2 = 91 for degree 12 and 17 * 18 / 2 = 153 for degree
    // 16.
    EXPECT_EQ(d1->a.size(), zone == 5 ? 91u : 153u);
    // The points are offsets from the table's own input origin, so one list serves the five zones.
    // With the Scale of zone 1, 160000 m becomes about 0.51, well inside the unit range.
    for (double dn : {-150000.0, 0.0, 120000.0})
      for (double de : {-140000.0, 0.0, 160000.0}) {
        const double n0 = static_cast<double>(d1->NIn) + dn, e0 = static_cast<double>(d1->EIn) + de;
        double n = n0, e = e0;
        Apply1965Table(*d1, n, e);
        // Works on the output of the first table, which has overwritten n and e.
        Apply1965Table(*d2, n, e);
        EXPECT_NEAR(n, n0, 0.002) << zone;
        EXPECT_NEAR(e, e0, 0.002) << zone;
      }
  }
}

TEST_F(NationalToNationalTest, Zone5UsesNoDoubleProjectionAndGugikNoCorrection) {
  EXPECT_FALSE(Side("1965/5").projection.doubleProjection);
  EXPECT_TRUE(Side("GUGiK-80").projection.doubleProjection);
  // The request for corrections is dropped for this system although the caller asked for it.
  EXPECT_FALSE(Side("GUGiK-80", true).apply1965);
  EXPECT_TRUE(Side("1965/5", true).apply1965);
  EXPECT_EQ(Side("1965/5", true).zone, 5);
}

TEST_F(NationalToNationalTest, Etrf89To1942GoesThroughS1ThenH2) {
  double n = 5800000, e = 7500000;
  Carry("2000/7 ETRF89", "1942/21", false, n, e);
  // The same with PROJ: inverse projection, S1, H2, forward projection.
  const TNationalProjection src = Side("2000/7 ETRF89").projection, dst = Side("1942/21").projection;
  // A model can follow +step only while it is a single projection, as both are here. For a double
  // projection ProjModel returns a whole pipeline, which PROJ does not accept inside another.
  const QString pipe = "+proj=pipeline +step +inv " + ProjModel(src) + " +step +proj=cart +ellps=GRS80 " +
                       AffineStep(S1()) + " " + AffineStep(H2()) + " +step +inv +proj=cart +ellps=krass +step " +
                       ProjModel(dst);
  // PROJ takes east in x and north in y, the reverse of the n, e order used above.
  double x = 7500000, y = 5800000, z = 0;
  ProjOp(pipe).Fwd(x, y, z);
  EXPECT_NEAR(n, y, 1e-5);
  EXPECT_NEAR(e, x, 1e-5);
}

TEST_F(NationalToNationalTest, NamesAndSuffixes) {
  TNationalSide s;
  EXPECT_TRUE(SetUpNationalSide("1992 ETRF89", false, &s));
  EXPECT_EQ(s.projection.datum, dtEtrf89);
  EXPECT_TRUE(SetUpNationalSide("2000/8", false, &s));
  EXPECT_EQ(s.projection.datum, dtWgs84);
  // The suffix is accepted for "1992" and "2000" names but makes the 1965 and 1942 names unknown.
  // Names are also case-sensitive, as the last check shows.
  EXPECT_FALSE(SetUpNationalSide("1965/1 ETRF89", false, &s));
  EXPECT_FALSE(SetUpNationalSide("1942/21 ETRF89", false, &s));
  EXPECT_FALSE(SetUpNationalSide("2000/9", false, &s));
  EXPECT_FALSE(SetUpNationalSide("gugik-80", false, &s));
}

// Against PROJ's own EPSG definitions: "1992" and "2000" agree to 1 mm; the
// 1942-based systems differ by the datum parameters EPSG uses (and
// "GUGiK-80" by EPSG's scale 0.999714); the differences are printed.
TEST_F(NationalToNationalTest, AgainstEpsgDefinitions) {
  struct Case {
    const char* name;
    const char* epsg;
    double tolerance;
  };
  const Case cases[] = {
      {"1992", "EPSG:2180", 0.001},     {"2000/5", "EPSG:2176", 0.001},   {"2000/6", "EPSG:2177", 0.001},
      {"2000/7", "EPSG:2178", 0.001},   {"2000/8", "EPSG:2179", 0.001},   {"1965/1", "EPSG:3120", 0.05},
      {"1965/2", "EPSG:2172", 0.05},     {"1965/3", "EPSG:2173", 0.05},     {"1965/4", "EPSG:2174", 0.05},
      {"1965/5", "EPSG:2175", 0.05},     {"GUGiK-80", "EPSG:3328", 0.3},   {"1942/15", "EPSG:3329", 0.05},
      {"1942/18", "EPSG:3330", 0.05},    {"1942/21", "EPSG:3331", 0.05},    {"1942/24", "EPSG:3332", 0.05},
      {"1942/15(6)", "EPSG:3333", 0.05}, {"1942/21(6)", "EPSG:3334", 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is used without a check, so the name of each case must also stand in kAreas.
    const Area* area = std::find_if(std::begin(kAreas), std::end(kAreas),
                                    [&](const Area& a) { return QLatin1String(a.name) == QLatin1String(c.name); });
    // From "1992" (ETRS89 in EPSG) into the system; 1965 corrections off,
    // EPSG has none.
    const ProjOp proj("EPSG:2180", c.epsg);
    const TNationalProjection p1992 = Side("1992").projection;
    double worst = 0, sumN = 0, sumE = 0, worstEpsgScale = 0;
    int count = 0;
    // The same system with EPSG's scale, to tell the scale from the rest.
    TNationalSide epsgScale = Side(c.name);
    // Only this value changes, so comparing the two largest differences shows how much of the gap
    // is due to scale.
    epsgScale.projection.m0 = 0.999714L;
    // Inside Poland only: elsewhere PROJ picks other countries' 1942 shifts.
    const Area inside{c.name, std::max(area->lat0, 49.05), std::min(area->lat1, 54.8), std::max(area->lon0, 14.2),
                      std::min(area->lon1, 24.1)};
    ForGrid(inside, 8, [&](double lat, double lon) {
      double n = 0, e = 0;
      NationalForward(p1992, lat, lon, n, e);
      // The input for PROJ is copied out first, and so are sn and se below, because the
      // conversions overwrite their arguments.
      double x = e, y = n, z = 0;
      proj.Fwd(x, y, z);
      double sn = n, se = e;
      NationalToNational(Side("1992"), epsgScale, sn, se);
      worstEpsgScale = std::max(worstEpsgScale, std::hypot(sn - y, se - x));
      Carry("1992", c.name, false, n, e);
      worst = std::max(worst, std::hypot(n - y, e - x));
      // The sums keep their signs: a mean close to the largest difference points to a constant
      // offset, a mean near zero to errors that vary over the area.
      sumN += n - y, sumE += e - x, ++count;
    });
    std::printf("[ EPSG     ] %-11s %s: largest difference %.4f m, mean north %+.4f m, mean east %+.4f m\n",
                c.name, c.epsg, worst, sumN / count, sumE / count);
    if (QLatin1String(c.name) == QLatin1String("GUGiK-80"))
      std::printf("[ EPSG     ] GUGiK-80 with EPSG's scale 0.999714: largest difference %.4f m\n", worstEpsgScale);
    // Only this difference is tested; the means and the run with EPSG's scale are just printed.
    EXPECT_LT(worst, c.tolerance);
  }
}

}  // namespace
}  // namespace rastrel
