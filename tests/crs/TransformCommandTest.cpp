// The real rastrel-cli binary, "transform" subcommand.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>

#include "base/TextHelpers.h"
#include "crs/TransformEngine.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Members stand in the order of the brace list that Cli returns. The two streams stay apart
// because the cases check which one a message went to.
struct CliRun {
  int exitCode = -1;
  QString out, err;
};

// Runs the tool once with all its input. The checks are EXPECT because ASSERT needs a function
// returning void; after a failed start the remaining calls still run.
CliRun Cli(const QStringList& args, const QByteArray& input) {
  QProcess p;
  // The tool's own texts in English.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // LC_ALL outranks LC_MESSAGES and that outranks LANG, so both must go before the LANG set below
  // can decide the language.
  env.remove("LC_ALL");
  env.remove("LC_MESSAGES");
  env.insert("LANG", "C.UTF-8");
  p.setProcessEnvironment(env);
  p.start(test::BinDir() + "/rastrel-cli", QStringList{"transform"} + args);
  EXPECT_TRUE(p.waitForStarted(10000));
  p.write(input);
  // Closing the channel is the end of input for the tool; without it a tool reading to the end
  // would wait until the 30 s run out.
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// What the program computes in-process for the same pair, as the tool prints it.
QString Expected(const QString& from, const QString& to, double n, double e, bool apply1965 = true) {
  TTransformEngine engine;
  engine.SetAutoAngles(true);
  EXPECT_TRUE(engine.PrepareTransformation(from, to, apply1965));
  engine.TransformPoint(n, e);
  // Nine decimals need an angular result and both values within 180, the limit included: angles
  // 52.3 and 21.0 print with nine, metres such as 5800000 with four. One unit of the ninth decimal
  // of a degree is about 0.1 mm on the ground.
  const int decimals = engine.LastPointAngular() && std::fabs(n) <= 180 && std::fabs(e) <= 180 ? 9 : 4;
  return FormatFixed(n, decimals) + " " + FormatFixed(e, decimals) + "\n";
}

class TransformCommandTest : public ::testing::Test {
 protected:
  // The tool finds the shipped catalogue beside itself; the in-process
  // reference uses the same files.
  void SetUp() override { test::UseShippedCatalogue(); }
};

TEST_F(TransformCommandTest, CarriesEveryLineLikeTheProgram) {
  // The second line mixes a leading blank, a decimal comma, a tab and a trailing blank; the third
  // is empty and must come back as an empty line, hence the lone "\n" expected last.
  const CliRun r = Cli({"1992", "2000/7"}, "500000 600000\n 612345,678\t701234.5 \n\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, Expected("1992", "2000/7", 500000, 600000) + Expected("1992", "2000/7", 612345.678, 701234.5) + "\n");
}

TEST_F(TransformCommandTest, GeographicTargetInDegrees) {
  const CliRun r = Cli({"2000/6", "WGS84"}, "5800000 6500000\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, Expected("2000/6", "WGS84", 5800000, 6500000));
  // Checks the axis order without the engine: a northing of 5800 km over about 111 km per degree
  // gives about 52, so latitude comes first.
  EXPECT_TRUE(r.out.startsWith("52.")) << r.out.toStdString();
}

// Degrees to 4 decimals were up to 5.6 m on the ground: a round trip
// through WGS 84 must come back to the millimetre.
TEST_F(TransformCommandTest, DegreesCarryNineDecimalsAndRoundTrip) {
  const CliRun there = Cli({"2000/6", "WGS84"}, "5800000.1234 6500000.5678\n");
  ASSERT_EQ(there.exitCode, 0) << there.err.toStdString();
  const QStringList degrees = there.out.trimmed().split(' ');
  ASSERT_EQ(degrees.size(), 2);
  EXPECT_EQ(degrees[0].section('.', 1).size(), 9) << there.out.toStdString();
  // The printed text itself goes back in, so whatever the printing rounds off counts against the 2
  // mm allowed below.
  const CliRun back = Cli({"WGS84", "2000/6"}, there.out.toUtf8());
  ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
  const QStringList metres = back.out.trimmed().split(' ');
  ASSERT_EQ(metres.size(), 2);
  EXPECT_EQ(metres[0].section('.', 1).size(), 4) << back.out.toStdString();
  EXPECT_NEAR(metres[0].toDouble(), 5800000.1234, 0.002);
  EXPECT_NEAR(metres[1].toDouble(), 6500000.5678, 0.002);
}

TEST_F(TransformCommandTest, CorrectionSwitch) {
  const CliRun on = Cli({"1965/1", "1992"}, "5500000 4600000\n");
  const CliRun off = Cli({"--no-1965-correction", "1965/1", "1992"}, "5500000 4600000\n");
  EXPECT_EQ(on.out, Expected("1965/1", "1992", 5500000, 4600000, true));
  EXPECT_EQ(off.out, Expected("1965/1", "1992", 5500000, 4600000, false));
  // Without this the case would also pass if the switch changed nothing in either the tool or the
  // engine.
  EXPECT_NE(on.out, off.out);
}

TEST_F(TransformCommandTest, OwnCatalogueFile) {
  const QString folder = test::MakeTempFolder("cat");
  test::WriteFileBytes(folder + "/my systems.txt",
                       "shifted 0 0 1 1 0 \"+proj=utm +zone=34 +datum=WGS84 +units=m\" "
                       "\"localtrans=0,2,1,0,0,0,0,0,0,1,0,1,0,0,10,20,0,0,1,0\"\r\n");
  const CliRun r = Cli({"--catalogue", folder + "/my systems.txt", "2000/7", "shifted"}, "5800000 7500000\n");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The shipped catalogue knows no "shifted": the tool read the given file.
  const CliRun shipped = Cli({"2000/7", "shifted"}, "5800000 7500000\n");
  EXPECT_NE(shipped.exitCode, 0);
  // The same UTM zone as in the file but without its localtrans, so the differences leave just the
  // 10 and 20 given there.
  const CliRun plain = Cli({"2000/7", "#WGS84/UTM34N"}, "5800000 7500000\n");
  const QStringList a = r.out.split(' '), b = plain.out.split(' ');
  ASSERT_EQ(a.size(), 2);
  ASSERT_EQ(b.size(), 2);
  EXPECT_NEAR(a[0].toDouble() - b[0].toDouble(), 10, 1e-3);
  EXPECT_NEAR(a[1].toDouble() - b[1].toDouble(), 20, 1e-3);
}

TEST_F(TransformCommandTest, UnreadableLineGivesAnErrorLineAndGoesOn) {
  // Source and target are the same system, so readable lines return their own numbers with four
  // decimals. "1 2 3" is refused rather than cut to two values.
  const CliRun r = Cli({"2000/6", "2000/6"}, "5800000 6500000\nnorth east\n1 2 3\n5800001 6500001\n");
  EXPECT_EQ(r.exitCode, 1);
  const QStringList lines = r.out.split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "5800000.0000 6500000.0000");
  EXPECT_TRUE(lines[1].startsWith("error: line 2:"));
  EXPECT_TRUE(lines[2].startsWith("error: line 3:"));
  EXPECT_EQ(lines[3], "5800001.0000 6500001.0000");
}

// A point the transformation cannot carry prints nothing on standard output
// (no "nan nan" line), is named on standard error and fails the run; the
// lines around it are carried as usual.
TEST_F(TransformCommandTest, FailingPointIsReportedOnStandardErrorAndFailsTheRun) {
  // 1e308 is a finite double, so the line reads as two numbers and the transformation is what
  // fails; unlike an unreadable line it leaves no output line.
  const CliRun r = Cli({"2000/6", "WGS84"}, "5800000 6500000\n1e308 1e308\n5800000 6500000\n");
  EXPECT_NE(r.exitCode, 0);
  const QString good = Expected("2000/6", "WGS84", 5800000, 6500000);
  EXPECT_EQ(r.out, good + good);
  EXPECT_FALSE(r.out.contains("nan"));
  EXPECT_TRUE(r.err.contains("line 2: the point \"1e308 1e308\" cannot be transformed")) << r.err.toStdString();
}

TEST_F(TransformCommandTest, EmptyInputPrintsNothing) {
  const CliRun r = Cli({"2000/6", "WGS84"}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Systems named as for --drawing-crs: EPSG:N, N, without the mark.
TEST_F(TransformCommandTest, SystemsByCodeOrWithoutTheMark) {
  const CliRun byName = Cli({"1992", "#WGS84/UTM34N"}, "500000 600000\n");
  ASSERT_EQ(byName.exitCode, 0) << byName.err.toStdString();
  // 2180 and 32634 are the EPSG codes of the two systems in byName, so each spelling must give the
  // same text.
  for (const QStringList& names : QList<QStringList>{{"EPSG:2180", "WGS84/UTM34N"}, {"2180", "32634"}}) {
    const CliRun r = Cli(names, "500000 600000\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, byName.out) << names.join(' ').toStdString();
  }
  // Another name: the nearest names.
  const CliRun unknown = Cli({"1992", "PUWG1992"}, "1 2\n");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.contains("unknown coordinate system \"PUWG1992\" (1992, ")) << unknown.err.toStdString();
}

TEST_F(TransformCommandTest, UnknownSystemOrFailedPreparationExitsNonZero) {
  const CliRun unknown = Cli({"2000/6", "Nowhere"}, "1 2\n");
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_TRUE(unknown.err.contains("unknown coordinate system \"Nowhere\"")) << unknown.err.toStdString();
  EXPECT_TRUE(unknown.out.isEmpty());

  const QString folder = test::MakeTempFolder("cat");
  // The name is in this catalogue, so the look-up succeeds and the bad lat_0 fails only when the
  // transformation is prepared; the message differs from that for an unknown name.
  test::WriteFileBytes(folder + "/proj.txt", "broken 0 0 1 1 0 \"+proj=tmerc +lat_0=abc\"\r\n");
  const CliRun broken = Cli({"--catalogue", folder + "/proj.txt", "1992", "broken"}, "1 2\n");
  EXPECT_NE(broken.exitCode, 0);
  EXPECT_TRUE(broken.err.contains("no transformation")) << broken.err.toStdString();

  // Empty input by itself ends with 0, as EmptyInputPrintsNothing checks, so the failure here
  // comes from the absent catalogue.
  const CliRun missing = Cli({"--catalogue", folder + "/none.txt", "1992", "2000/6"}, "");
  EXPECT_NE(missing.exitCode, 0);
  const CliRun usage = Cli({"1992"}, "");
  EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace rastrel
