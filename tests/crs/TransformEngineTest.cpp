/*
 * Checks how points are carried between coordinate systems, by the built-in formulas for the
 * national ones, by PROJ, or by both joined at the "1992" pivot. A test prepares a pair of names,
 * which picks the route, and then carries points in place, north before east. Results are held
 * against PROJ's EPSG systems, against the formulas used directly, or against a second run. The
 * remaining tests cover the options of catalogue lines, the messages for bad definitions, and what
 * the engine keeps between preparations when the catalogue or a PROJ object changes. Preparation
 * must succeed before a point can be carried.
 */
#include "crs/TransformEngine.h"

#include <gtest/gtest.h>

#include <QThread>
#include <cmath>

#include "crs/Catalogue.h"
#include "crs/Correction1965.h"
#include "crs/NationalSystems.h"
#include "crs/ProjectionsModel.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/crs/ProjReference.h"

namespace rastrel {
namespace {

using test::MessageRecorder;
using test::ProjOp;

const QString kUtm34 = "+proj=utm +zone=34 +datum=WGS84 +units=m +no_defs";
const QString kWgs84 = "+proj=longlat +datum=WGS84 +no_defs";

// Builds a catalogue line with a dummy window and code 0. The options are a further quoted field,
// left out when empty.
QString Line(const QString& name, const QString& def, const QString& options = {}) {
  QString l = QString("\"%1\" 0 0 1 1 0 \"%2\"").arg(name, def);
  if (!options.isEmpty()) l += " \"" + options + "\"";
  return l;
}

class TransformEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseShippedCatalogue();
    // Degrees are on for each test; those that need radians switch them off on their own engine.
    engine_.SetAutoAngles(true);
  }
  // Replaces the shipped catalogue with the given lines. The 1965 tables are set up again
  // afterwards, as the zones and the kor65 option need them.
  void UseLines(const QStringList& lines) {
    test::UseCatalogue(lines);
    test::UseShipped1965Tables();
  }
  // Prepares and carries one point; fails the test when there is no route.
  void Carry(const QString& from, const QString& to, double& n, double& e, bool apply1965 = true) {
    // A failed ASSERT leaves Carry alone, not the test that called it, so the caller's later
    // checks still run.
    ASSERT_TRUE(engine_.PrepareTransformation(from, to, apply1965)) << from.toStdString() << " -> " << to.toStdString();
    ASSERT_TRUE(engine_.TransformPoint(n, e));
  }
  TTransformEngine engine_;
};

TEST(IsBuiltInSystemTest, NationalNamesWithTheSuffixRemoved) {
  // The suffix " ETRF89" must match exactly, and a trailing blank is not trimmed. "1965/1 ETRF89"
  // passes by its name alone, though preparing it fails later.
  const std::pair<const char*, bool> cases[] = {
      {"2000/6", true},       {"2000/6 ETRF89", true}, {"1992 ETRF89", true}, {"1965/1 ETRF89", true},
      {"GUGiK-80", true},     {"1942/21(6)", true},    {"1965/6", false},     {"2000/6 ", false},
      {"2000/6 etrf89", false}, {"WGS84", false},      {"", false},           {"Google Projection", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(IsBuiltInSystem(QString::fromUtf8(name)), expected) << name;
}

TEST_F(TransformEngineTest, SameNationalSystemIsBuiltInAndReturnsThePoint) {
  double n = 5800000.123, e = 6500000.456;
  Carry("2000/6", "2000/6", n, e);
  EXPECT_EQ(engine_.Route(), trBuiltIn);
  EXPECT_NEAR(n, 5800000.123, 1e-6);
  EXPECT_NEAR(e, 6500000.456, 1e-6);
  EXPECT_FALSE(engine_.LastPointAngular());
}

TEST_F(TransformEngineTest, BuiltInRouteWorksWithoutCatalogue) {
  test::ResetCatalogueFolders();
  // The reset took the tables away as well as the catalogue, so they are put back to leave the
  // catalogue as the one thing missing.
  test::UseShipped1965Tables();
  MessageRecorder rec;
  double n = 500000, e = 500000;
  Carry("1992", "2000/7", n, e);
  EXPECT_EQ(engine_.Route(), trBuiltIn);
  EXPECT_TRUE(rec.Messages().empty());
  // A PROJ side needs the catalogue.
  EXPECT_FALSE(engine_.PrepareTransformation("1992", "WGS84", true));
  ASSERT_EQ(rec.Messages().size(), 1u);
  EXPECT_TRUE(rec.Messages()[0].text.startsWith("Nie znaleziono definicji"));
}

// National to PROJ and back agree with PROJ's EPSG systems to 1 mm (the
// 2000 and 1992 systems and ETRS89/WGS 84 coincide at that level).
TEST_F(TransformEngineTest, PivotRoutesAgreeWithProj) {
  // ProjOp works with x east and y north, so the reference values are swapped against the engine's
  // order.
  const ProjOp to34("EPSG:2177", "EPSG:32634");
  for (double n0 : {5500000.0, 5800000.0, 6050000.0})
    for (double e0 : {6400000.0, 6500000.0, 6600000.0}) {
      double n = n0, e = e0;
      Carry("2000/6", "#WGS84/UTM34N", n, e);
      EXPECT_EQ(engine_.Route(), trBuiltInToProj);
      double x = e0, y = n0, z = 0;
      to34.Fwd(x, y, z);
      EXPECT_NEAR(n, y, 1e-3);
      EXPECT_NEAR(e, x, 1e-3);
      // Starts from the point just reached, so it must return to n0, e0.
      Carry("#WGS84/UTM34N", "2000/6", n, e);
      EXPECT_EQ(engine_.Route(), trProjToBuiltIn);
      EXPECT_NEAR(n, n0, 1e-5);
      EXPECT_NEAR(e, e0, 1e-5);
    }
  const ProjOp geo("EPSG:4326", "EPSG:2180");
  double n = 52.25, e = 21.0;
  Carry("WGS84", "1992", n, e);
  // The flag is set although the result is in metres: the degrees of the source are enough.
  EXPECT_TRUE(engine_.LastPointAngular());
  double x = 21.0, y = 52.25, z = 0;
  geo.Fwd(x, y, z);
  EXPECT_NEAR(n, y, 1e-3);
  EXPECT_NEAR(e, x, 1e-3);
}

// The pivot is met in its geodetic coordinates; the same as going to the
// plane of "1992" with the formulas and from there with PROJ.
TEST_F(TransformEngineTest, PivotMetInGeodeticCoordinatesEqualsThePivotPlane) {
  // The reference path is done by hand: the formulas take the point to the plane of "1992", then
  // PROJ goes on from there. The engine has to agree to 0.01 mm.
  TNationalSide zone6, pivot;
  ASSERT_TRUE(SetUpNationalSide("2000/6", true, &zone6));
  ASSERT_TRUE(SetUpNationalSide("1992", true, &pivot));
  // The "+type=crs" makes PROJ read both strings as coordinate systems and not as operations.
  const ProjOp fromPivot(Pivot1992Definition() + " +type=crs", kUtm34 + " +type=crs");
  for (double n0 : {5450000.0, 6100000.0})
    for (double e0 : {6350000.0, 6650000.0}) {
      double n = n0, e = e0;
      Carry("2000/6", "#WGS84/UTM34N", n, e);
      double pn = n0, pe = e0;
      NationalToNational(zone6, pivot, pn, pe);
      double x = pe, y = pn, z = 0;
      fromPivot.Fwd(x, y, z);
      EXPECT_NEAR(n, y, 1e-5);
      EXPECT_NEAR(e, x, 1e-5);
    }
}

TEST_F(TransformEngineTest, GeographicTargetInDegreesOnlyWithAutoAngles) {
  double n = 5800000, e = 6500000;
  Carry("2000/6", "WGS84", n, e);
  EXPECT_TRUE(engine_.LastPointAngular());
  EXPECT_NEAR(n, 52.3, 0.1);
  // An easting of 6500000 lies on the central meridian of "2000/6", which is 18 degrees.
  EXPECT_NEAR(e, 18.0, 0.01);
  engine_.SetAutoAngles(false);
  double rn = 5800000, re = 6500000;
  Carry("2000/6", "WGS84", rn, re);
  EXPECT_FALSE(engine_.LastPointAngular());
  // With the setting off the same point comes back in radians, about 0.913 for 52.3 degrees.
  EXPECT_NEAR(rn, n * M_PI / 180, 1e-12);
  EXPECT_NEAR(re, e * M_PI / 180, 1e-12);
}

TEST_F(TransformEngineTest, GoogleProjectionIsBuiltIn) {
  // The catalogue has no line for "Google Projection", so its definition must come from the
  // program. The route is still the plain PROJ one, because the system is not one of the national
  // formulas.
  UseLines({Line("WGS84", kWgs84)});
  double n = 52.0, e = 21.0;
  Carry("WGS84", "Google Projection", n, e);
  EXPECT_EQ(engine_.Route(), trProj);
  const ProjOp ref("EPSG:4326", "EPSG:3857");
  double x = 21.0, y = 52.0, z = 0;
  ref.Fwd(x, y, z);
  EXPECT_NEAR(n, y, 1e-3);
  EXPECT_NEAR(e, x, 1e-3);
  EXPECT_EQ(engine_.TargetDefinition(), GoogleProjectionDefinition());
}

TEST_F(TransformEngineTest, SmallProjectedValuesAreTakenAsDegrees) {
  UseLines({Line("local", "+proj=tmerc +lon_0=19 +ellps=GRS80 +units=m"), Line("utm", kUtm34)});
  double n = 100, e = 100;
  // Both systems are in metres, but 100 and 100 are small enough to pass for degrees, so they are
  // turned into about 1.745 before PROJ gets them. The second run, with the setting off, feeds in
  // 1.745 directly and must give the same point.
  Carry("local", "utm", n, e);
  EXPECT_TRUE(engine_.LastPointAngular());
  engine_.SetAutoAngles(false);
  double rn = 100 * M_PI / 180, re = 100 * M_PI / 180;
  Carry("local", "utm", rn, re);
  EXPECT_NEAR(rn, n, 1e-9);
  EXPECT_NEAR(re, e, 1e-9);
}

TEST_F(TransformEngineTest, OnlyTheProjSidesOptionsApply) {
  // Holds two sets of values. The first serves when the system is the source and takes away 100
  // and 200, the second when it is the target and adds them, so the way back undoes the way there.
  const QString shift = "localtrans=0,2,1,0,0,-100,-200,0,0,1,0,1,0,0,100,200,0,0,1,0";
  // The line named "2000/6" carries options of its own. They must have no effect, since the
  // formulas serve that side and not its catalogue line.
  UseLines({Line("2000/6", "+proj=tmerc +lon_0=18", "kor65=1;localtrans=0,2,1,0,0,7,7,0,0,1,0,1,0,0,7,7,0,0,1,0"),
            Line("utm", kUtm34), Line("utm+", kUtm34, shift), Line("utm65", kUtm34, "kor65=3")});
  double n0 = 5800000, e0 = 6500000;
  double n = n0, e = e0, sn = n0, se = e0, kn = n0, ke = e0;
  Carry("2000/6", "utm", n, e);
  EXPECT_EQ(engine_.Route(), trBuiltInToProj);
  EXPECT_EQ(engine_.SourceKor65Zone(), 0);
  Carry("2000/6", "utm+", sn, se);
  EXPECT_NEAR(sn, n + 100, 1e-6);
  EXPECT_NEAR(se, e + 200, 1e-6);
  Carry("2000/6", "utm65", kn, ke);
  EXPECT_EQ(engine_.TargetKor65Zone(), 3);
  double cn = n, ce = e;
  // On the target side the correction comes after PROJ, with 1 as the second argument. A source is
  // corrected before PROJ, with 2.
  ASSERT_TRUE(Correct1965(3, 1, cn, ce));
  EXPECT_DOUBLE_EQ(kn, cn);
  EXPECT_DOUBLE_EQ(ke, ce);
  // Back: the PROJ side is the source now and its steps come first.
  Carry("utm+", "2000/6", sn, se);
  EXPECT_NEAR(sn, n0, 1e-6);
  EXPECT_NEAR(se, e0, 1e-6);
}

TEST(LocalTransformTest, ItemCountsAndShapes) {
  TLocalTransform t;
  // n = 2: a similarity (scale 2, rotation 90°) about the origins.
  ASSERT_TRUE(ParseLocalTransform("0,2,1,10,20,1000,2000,0,0,0,2,1,0,0,0,0,0,0,1,0", 1, &t));
  double n = 11, e = 20;
  ApplyLocalTransform(t, n, e);
  EXPECT_NEAR(n, 1000, 1e-12);
  EXPECT_NEAR(e, 2002, 1e-12);
  // The second argument picks one of the two sets in the text; the second set here is the
  // identity.
  ASSERT_TRUE(ParseLocalTransform("0,2,1,10,20,1000,2000,0,0,0,2,1,0,0,0,0,0,0,1,0", 2, &t));
  EXPECT_EQ(t.s, 1);
  EXPECT_EQ(t.c[1], std::complex<double>(1, 0));
  // n = 1: every point maps to one point.
  ASSERT_TRUE(ParseLocalTransform("0,1,1,0,0,5,6,3,4,1,0,0,0,0,0,0", 1, &t));
  n = 123, e = 456;
  ApplyLocalTransform(t, n, e);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(e, 10);
  // n = 0 with 12 items: accepted, applies nothing.
  ASSERT_TRUE(ParseLocalTransform("0,0,1,2,3,4,5,1,2,3,4,5", 1, &t));
  n = 123, e = 456;
  ApplyLocalTransform(t, n, e);
  EXPECT_EQ(n, 123);
  // Wrong counts, n that is no integer, too many coefficients.
  EXPECT_FALSE(ParseLocalTransform("0,1,1,0,0,5,6,3,4,1,0,0,0,0,0", 1, &t));
  EXPECT_FALSE(ParseLocalTransform("0,x,1,2,3,4,5,1,2,3,4,5,6", 1, &t));
  EXPECT_FALSE(ParseLocalTransform("0,0,1,2,3,4,5", 1, &t));
  QStringList big = {"0", "101"};
  // Gives 416 items, the right count for 101, so the list is refused for the size of n and not for
  // its length.
  for (int i = 0; i < 4 * 101 + 10; ++i) big << "1";
  EXPECT_FALSE(ParseLocalTransform(big.join(','), 1, &t));
  // A refused text leaves n at 0, which applies nothing.
  EXPECT_EQ(t.n, 0);
}

TEST(Kor65OptionTest, OnlyZonesZeroToFive) {
  // Text that is no number and zones outside 0 to 5 both give 0, the value that stands for no
  // correction.
  EXPECT_EQ(ParseKor65Zone("3"), 3);
  EXPECT_EQ(ParseKor65Zone("x"), 0);
  EXPECT_EQ(ParseKor65Zone("6"), 0);
  EXPECT_EQ(ParseKor65Zone("-1"), 0);
  EXPECT_EQ(ParseKor65Zone(""), 0);
}

TEST_F(TransformEngineTest, BadOptionsAreIgnoredSilently) {
  // The list "0,1,2" asks for n = 1, which needs 16 items, and has 3. Both options are dropped
  // without a message, and as the two systems are equal the point must come back unchanged.
  UseLines({Line("a", kUtm34, "kor65=abc;localtrans=0,1,2"), Line("b", kUtm34)});
  MessageRecorder rec;
  double n = 5800000, e = 500000;
  Carry("a", "b", n, e);
  EXPECT_EQ(engine_.SourceKor65Zone(), 0);
  EXPECT_EQ(engine_.SourceLocalTransform().n, 0);
  EXPECT_TRUE(engine_.SourceOptions().isEmpty());
  EXPECT_NEAR(n, 5800000, 1e-6);
  EXPECT_TRUE(rec.Messages().empty());
}

TEST_F(TransformEngineTest, BrokenDefinitionGivesOneMessagePerPreparationAndNoRoute) {
  UseLines({Line("good", kUtm34), Line("bad", "+proj=tmerc +lat_0=abc +ellps=GRS80")});
  MessageRecorder rec;
  EXPECT_FALSE(engine_.PrepareTransformation("good", "bad", true));
  EXPECT_EQ(rec.Messages().size(), 1u);
  EXPECT_EQ(rec.Messages()[0].kind, MessageKind::Error);
  EXPECT_EQ(engine_.Route(), trNone);
  double n = 1.5, e = 2.5;
  // With no route the call returns false and leaves the point as it was, so a caller that ignores
  // the result still has its input.
  EXPECT_FALSE(engine_.TransformPoint(n, e));
  EXPECT_EQ(n, 1.5);
  EXPECT_EQ(e, 2.5);
  // The broken system is met on the other route too, from the formulas to PROJ, and is reported
  // again for the new preparation.
  EXPECT_FALSE(engine_.PrepareTransformation("2000/6", "bad", true));
  EXPECT_EQ(rec.Messages().size(), 2u);
}

// A malformed localtrans clears the options, but a valid kor65 beside it stays.
TEST_F(TransformEngineTest, Kor65StaysBesideAMalformedLocaltrans) {
  UseLines({Line("a65", kUtm34, "kor65=3;localtrans=0,1,2"), Line("b", kUtm34)});
  MessageRecorder rec;
  double n = 5800000, e = 500000;
  Carry("a65", "b", n, e);
  EXPECT_EQ(engine_.SourceKor65Zone(), 3);
  EXPECT_EQ(engine_.SourceLocalTransform().n, 0);
  // Both systems have the same definition, so the correction for zone 3 on the source side is the
  // whole difference.
  double cn = 5800000, ce = 500000;
  ASSERT_TRUE(Correct1965(3, 2, cn, ce));
  EXPECT_NEAR(n, cn, 1e-6);
  EXPECT_NEAR(e, ce, 1e-6);
  EXPECT_TRUE(rec.Messages().empty());
}

// PROJ reads these but they are operations, not coordinate systems: the
// message says so instead of "PROJ error 0".
TEST_F(TransformEngineTest, DefinitionThatIsNoCoordinateSystemIsNamedInTheMessage) {
  for (const QString& def : {QStringLiteral("+proj=helmert +x=10"), QStringLiteral("+proj=pipeline +step +proj=unitconvert +xy_in=m +xy_out=km")}) {
    UseLines({Line("good", kUtm34), Line("op", def)});
    // A new recorder in each round, so the count starts from 0 for each definition.
    MessageRecorder rec;
    EXPECT_FALSE(engine_.PrepareTransformation("good", "op", true)) << def.toStdString();
    ASSERT_EQ(rec.Messages().size(), 1u) << def.toStdString();
    const QString text = rec.Messages()[0].text;
    EXPECT_FALSE(text.contains("PROJ error")) << text.toStdString();
    EXPECT_TRUE(text.contains(def)) << text.toStdString();
  }
}

// Same system on both sides runs no transformation, yet degrees are known.
TEST_F(TransformEngineTest, SystemsInDegrees) {
  UseLines({Line("WGS84", kWgs84), Line("utm", kUtm34), Line("WGS84 bound", kWgs84 + " +towgs84=0,0,0")});
  ASSERT_TRUE(FindCatalogueFolder());
  EXPECT_TRUE(SystemInDegrees("WGS84"));
  EXPECT_TRUE(SystemInDegrees("WGS84 bound"));
  EXPECT_FALSE(SystemInDegrees("utm"));
  EXPECT_FALSE(SystemInDegrees("2000/6"));
  EXPECT_FALSE(SystemInDegrees("Google Projection"));
  // An unknown name gives false, the same answer as a system in metres.
  EXPECT_FALSE(SystemInDegrees("nowhere"));
  // The catalogue rewritten: the answer follows it.
  UseLines({Line("WGS84", kUtm34)});
  // Without this note the answer could still come from the catalogue read before.
  NoteCatalogueChanged();
  ASSERT_TRUE(FindCatalogueFolder());
  EXPECT_FALSE(SystemInDegrees("WGS84"));
}

// An unknown name fails silently, unlike a missing catalogue or a broken definition, which each
// give a message.
TEST_F(TransformEngineTest, UnknownNamesGiveNoRouteAndNoMessage) {
  MessageRecorder rec;
  EXPECT_FALSE(engine_.PrepareTransformation("nowhere", "WGS84", true));
  EXPECT_FALSE(engine_.PrepareTransformation("2000/6", "nowhere", true));
  EXPECT_FALSE(engine_.PrepareTransformation("nowhere", "1992", true));
  EXPECT_FALSE(engine_.PrepareTransformation("", "1992", true));
  // Passes the name test but is no system the formulas know.
  EXPECT_FALSE(engine_.PrepareTransformation("1965/1 ETRF89", "1992", true));
  EXPECT_FALSE(engine_.PrepareTransformation("1965/1 ETRF89", "WGS84", true));
  EXPECT_TRUE(rec.Messages().empty());
}

TEST_F(TransformEngineTest, ChangedCatalogueIsReadAgainBetweenPreparations) {
  UseLines({Line("a", kUtm34), Line("b", kUtm34)});
  double n = 5800000, e = 500000;
  Carry("a", "b", n, e);
  EXPECT_NEAR(e, 500000, 1e-6);
  // Another pair in between, then "b" redefined in place.
  double gn = 5800000, ge = 6500000;
  Carry("2000/6", "1992", gn, ge);
  test::WriteCatalogue(CatalogueFolder(), {Line("a", kUtm34), Line("b", "+proj=utm +zone=33 +datum=WGS84 +units=m")});
  // An edit made outside the program is looked for at most every 250 ms.
  QThread::msleep(300);
  n = 5800000, e = 500000;
  Carry("a", "b", n, e);
  // An easting of 500000 in zone 34 is the meridian 21 degrees. Zone 33 is centred on 15, so the
  // same point lies 6 degrees east of its centre, beyond 800000.
  EXPECT_GT(e, 800000);
}

TEST_F(TransformEngineTest, CatalogueSavedByTheProgramIsSeenAtOnce) {
  UseLines({Line("a", kUtm34), Line("b", kUtm34)});
  double n = 5800000, e = 500000;
  Carry("a", "b", n, e);
  TProjectionsModel model;
  model.ListSystems(true);
  model.ProjList[1] = Line("b", "+proj=utm +zone=33 +datum=WGS84 +units=m");
  // Saving through the model makes the engine read the file again at once, so no pause is needed
  // here as it is after an outside edit.
  ASSERT_TRUE(model.SaveCatalogue());
  n = 5800000, e = 500000;
  Carry("a", "b", n, e);
  EXPECT_GT(e, 800000);
}

TEST_F(TransformEngineTest, CachedPreparationsKeepTheirOwnState) {
  double a1 = 5800000, b1 = 6500000, a2 = a1, b2 = b1;
  Carry("2000/6", "#WGS84/UTM34N", a1, b1);
  double gn = 52.0, ge = 19.0;
  Carry("WGS84", "2000/6", gn, ge);
  EXPECT_EQ(engine_.Route(), trProjToBuiltIn);
  Carry("2000/6", "#WGS84/UTM34N", a2, b2);
  EXPECT_EQ(engine_.Route(), trBuiltInToProj);
  // Exact equality is meant: the first pair, taken up again after another one, must run the same
  // steps with the same numbers.
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(b1, b2);
}

TEST_F(TransformEngineTest, InitProjObjectReportsPROJErrors) {
  MessageRecorder rec;
  EXPECT_FALSE(engine_.InitProjObject(TransformSide::Source, "+proj=nosuchprojection"));
  ASSERT_EQ(rec.Messages().size(), 1u);
  EXPECT_FALSE(rec.Messages()[0].text.isEmpty());
  EXPECT_TRUE(engine_.InitProjObject(TransformSide::Target, kWgs84));
  // A prepared route whose object is then replaced by a rejected one
  // transforms nothing rather than reading a freed object.
  ASSERT_TRUE(engine_.PrepareTransformation("WGS84", "#WGS84/UTM34N", true));
  EXPECT_FALSE(engine_.InitProjObject(TransformSide::Target, "+proj=nosuchprojection"));
  double n = 52, e = 21;
  EXPECT_FALSE(engine_.TransformPoint(n, e));
  EXPECT_EQ(n, 52);
  // The failed call left n and e at 52 and 21, so they serve again as the input here.
  ASSERT_TRUE(engine_.PrepareTransformation("WGS84", "#WGS84/UTM34N", true));
  EXPECT_TRUE(engine_.TransformPoint(n, e));
  EXPECT_GT(n, 5000000);
}

TEST_F(TransformEngineTest, PreparingAgainUndoesAReplacedObject) {
  double n1 = 52, e1 = 21;
  Carry("WGS84", "#WGS84/UTM34N", n1, e1);
  ASSERT_TRUE(engine_.InitProjObject(TransformSide::Target, "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs"));
  double n2 = 52, e2 = 21;
  ASSERT_TRUE(engine_.TransformPoint(n2, e2));
  EXPECT_GT(std::fabs(e2 - e1), 1000);  // the replaced target is in use
  double n3 = 52, e3 = 21;
  Carry("WGS84", "#WGS84/UTM34N", n3, e3);
  // The route for this pair may be kept from before, but it must not keep the zone 33 object put
  // in by hand; the results have to be equal to the last bit.
  EXPECT_EQ(n3, n1);
  EXPECT_EQ(e3, e1);
}

TEST_F(TransformEngineTest, Zone1965NeedsItsTables) {
  test::ResetCatalogueFolders();
  MessageRecorder rec;
  EXPECT_FALSE(engine_.PrepareTransformation("1965/1", "1992", true));
  EXPECT_EQ(rec.Messages().size(), 1u);
  // With the correction switched off the tables are not used, so their absence does no harm.
  EXPECT_TRUE(engine_.PrepareTransformation("1965/1", "1992", false));
}

TEST(ProgramWideEngineTest, FreeFunctionsUseOneEngine) {
  test::UseShippedCatalogue();
  // This setting belongs to the whole program and not to a fixture, so it is put back to false at
  // the end of the test for the sake of others in the same process.
  SetAutoAngles(true);
  const TPreparedTransform transform = PrepareTransform("1992", "WGS84", true);
  ASSERT_TRUE(transform.Valid());
  EXPECT_EQ(transform.Route(), trBuiltInToProj);
  // On this route PROJ starts from the pivot, so the source definition is that of "1992".
  EXPECT_EQ(transform.SourceDefinition(), Pivot1992Definition());
  double n = 500000, e = 500000;
  bool angular = false;
  ASSERT_TRUE(transform.Carry(n, e, &angular));
  EXPECT_TRUE(angular);
  // An easting of 500000 in "1992" is its central meridian, 19 degrees.
  EXPECT_NEAR(e, 19.0, 1e-9);
  ReleaseTransformation();
  EXPECT_EQ(TransformEngine().Route(), trNone);
  SetAutoAngles(false);
}

}  // namespace
}  // namespace rastrel
