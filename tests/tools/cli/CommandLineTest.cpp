// rastrel-cli as a user meets it: help and version, texts in the language
// of the environment, coordinate systems typed as names or codes, points
// east first or north first.
#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "tests/support/RunCli.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// The exit code starts at -1, which none of the tests expects, so a result that was not filled in
// can't pass for success.
struct CliRun {
  int exitCode = -1;
  QString out, err;
};

// The tool with LANG set as given (LC_ALL and LC_MESSAGES unset unless the
// extra variables set them).
CliRun Cli(const QStringList& args, const QString& lang = QStringLiteral("C.UTF-8"), const QStringList& extra = {}) {
  // Standard output arrives as raw bytes and is decoded as UTF-8 here whatever LANG says, which
  // lets the Polish texts be compared as strings. The error text is already decoded.
  const test::CliOutcome run = test::RunCliInLanguage(args, lang, extra);
  return {run.exitCode, QString::fromUtf8(run.out), run.err};
}

// Gives each test a new temporary folder with one WMS service file, and the path of the catalogue
// that ships with the program. The tests that check window limits or list rows therefore depend on
// the contents of that catalogue and change with it.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::MakeTempFolder(QStringLiteral("cli"));
    shipped_ = test::SourceDir() + QStringLiteral("/data/Transf/proj.txt");
    wms_ = folder_ + QStringLiteral("/wms.ini");
    // The service is in EPSG:2180 and its cells are 500 m wide and high: the point N 490000, E
    // 640000 gives the box from 640000, 490000 to 640500, 490500 in the tests below.
    test::WriteFileBytes(wms_,
                         ToAnsi(QStringLiteral("[setup]\r\nService_name=WMS\r\nServerUrl=http://maps.example/wms\r\n"
                                               "ServerUrlParams=VERSION=1.1.1&SRS=EPSG:2180&LAYERS=a\r\n"
                                               "Projection=EPSG:2180\r\nExtension=png\r\n"
                                               "FileNameTemplate=OP_$wx_$wy\r\nSizeX=500\r\nSizeY=500\r\n"
                                               "BlockSizeX=1000\r\nBlockSizeY=1000\r\n")));
  }
  // plan with the shipped catalogue.
  CliRun Plan(const QString& crs, const QStringList& area, const QString& lang = QStringLiteral("C.UTF-8")) {
    // The area goes last, so a test can pass any of --point, --xy, --rect or --rect-xy with its
    // numbers and leave the rest of the command alone.
    return Cli(QStringList{QStringLiteral("plan"), wms_, QStringLiteral("--drawing-crs"), crs,
                           QStringLiteral("--catalogue"), shipped_, QStringLiteral("--folder"), folder_} +
                   area,
               lang);
  }
  QString folder_, shipped_, wms_;
};

// A request for help wins over the rest of the line: "wizard" with an address and --help prints
// the usage and does not contact the server. Help goes to standard output with exit code 0 and
// leaves the error stream empty, whereas no command or an unknown one ends with 2.
TEST_F(CommandLine, HelpOfTheProgramAndOfEveryCommandEndsWell) {
  for (const QStringList& args : QList<QStringList>{{"--help"},
                                                    {"-h"},
                                                    {"plan", "--help"},
                                                    {"fetch", "-h"},
                                                    {"transform", "--help"},
                                                    {"wizard", "http://h/wms", "--help"},
                                                    {"systems", "-h"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const CliRun r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("usage: rastrel-cli ")) << r.out.toStdString();
    // With a single argument there is no command, args[0] being the option itself, so the
    // command's name is looked for from two arguments on.
    if (args.size() > 1) EXPECT_TRUE(r.out.startsWith("usage: rastrel-cli " + args[0] + ' ')) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  }
  const CliRun program = Cli({"--help"});
  for (const char* command : {"plan", "fetch", "transform", "wizard", "systems"})
    EXPECT_TRUE(program.out.contains(QStringLiteral("\n  ") + command + ' ')) << command;
  const CliRun version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "rastrel-cli (Rastrel) 1.2.6\n");
  EXPECT_EQ(Cli({}).exitCode, 2);
  EXPECT_EQ(Cli({"frobnicate"}).exitCode, 2);
}

// Polish for pl*, English otherwise, LC_ALL before LC_MESSAGES before LANG;
// the command's own texts and the program's messages alike.
TEST_F(CommandLine, TextsFollowTheLanguageOfTheEnvironment) {
  // The last two rows settle the order of the variables. LC_ALL in Polish beats an English LANG,
  // and LC_MESSAGES in German beats a Polish LANG, giving English because German has no texts of
  // its own here.
  struct Case {
    QString lang;
    QStringList extra;
    bool polish;
  };
  for (const Case& c : QList<Case>{{"pl_PL.UTF-8", {}, true},
                                   {"en_GB.UTF-8", {}, false},
                                   {"C", {}, false},
                                   {"C.UTF-8", {"LC_ALL=pl_PL.UTF-8"}, true},
                                   {"pl_PL.UTF-8", {"LC_MESSAGES=de_DE.UTF-8"}, false}}) {
    SCOPED_TRACE((c.lang + ' ' + c.extra.join(' ')).toStdString());
    const CliRun help = Cli({"plan", "--help"}, c.lang, c.extra);
    EXPECT_EQ(help.out.startsWith(QString::fromUtf8("użycie: rastrel-cli plan")), c.polish) << help.out.toStdString();
    EXPECT_EQ(help.out.contains(QString::fromUtf8("północ przed wschodem")), c.polish) << help.out.toStdString();
    // The letter x stands where the north value belongs. The complaint quotes the text as typed,
    // so it must be the same in both languages apart from the wording around it.
    const CliRun bad = Cli({"plan", wms_, "--drawing-crs", "1992", "--point", "x", "1"}, c.lang, c.extra);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(c.polish ? QString::fromUtf8("to nie liczba: x") : QStringLiteral("not a number: x")))
        << bad.err.toStdString();
    // A message of the program itself: the catalogue is missing.
    const CliRun none = Cli({"systems", "--catalogue", folder_ + "/none.txt"}, c.lang, c.extra);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(c.polish ? QString::fromUtf8("nie ma pliku katalogu")
                                           : QStringLiteral("catalogue file not found")))
        << none.err.toStdString();
  }
}

// The complaints of plan and wizard, as those of the other commands, in
// Polish for pl* and in English otherwise.
TEST_F(CommandLine, PlanAndWizardComplainInTheLanguageOfTheEnvironment) {
  // A WMTS matrix from N 850000, E 100000 whose first column is missing.
  const QString wmts = folder_ + "/wmts.ini";
  // A scale denominator of 3571.43 times the standard 0.28 mm pixel is 1 m, so a tile of 256
  // pixels covers 256 m. The point N 849900, E 100100 used below lies 100 m south and 100 m east
  // of the corner, hence in column 0, which MinTileCol=1 leaves out.
  test::WriteFileBytes(wmts,
                       "[setup]\r\nService_name=WMTS\r\nServerUrl=http://h/wmts\r\nProjection=EPSG:2180\r\nLayer=L\r\n"
                       "Style=default\r\nFormat=image/png\r\nTileMatrixSet=S\r\nTileMatrix=S:3\r\nLevel=3\r\n"
                       "ScaleDenominator=3571.428571428571\r\nTopLeftCorner=850000 100000\r\nBlockSizeX=256\r\n"
                       "BlockSizeY=256\r\nMatrixWidth=3000\r\nMatrixHeight=3000\r\nMinTileCol=1\r\n"
                       "Extension=png\r\nFileNameTemplate=W_$z_$x_$y\r\n");
  const QStringList shipped{"--drawing-crs", "1992", "--catalogue", shipped_, "--folder", folder_};
  // Exit code 2 stands for a command line that can't be accepted, 1 for a valid one whose plan
  // can't be made. The rectangle of 1e15 by 1e15 m would need 2e12 cells of 500 m each way, or
  // 4e24 in total, more than a 64-bit number can count, so it must be refused before any listing
  // starts.
  struct Case {
    QStringList args;
    int exitCode;
    const char* polish;
    const char* english;
  } cases[] = {
      {QStringList{"plan", wms_, "--point", "490000", "640000", "--max-points", "0"} + shipped, 2,
       "rastrel-cli plan: --max-points wymaga liczby całkowitej nie mniejszej niż 1\nużycie: rastrel-cli plan ",
       "rastrel-cli plan: --max-points needs a whole number of at least 1\nusage: rastrel-cli plan "},
      {QStringList{"plan", wmts, "--point", "849900", "100100"} + shipped, 1,
       "rastrel-cli plan: punkt leży poza kafelkami, które ma serwis",
       "rastrel-cli plan: the point lies outside the tiles the service has"},
      {QStringList{"plan", wms_, "--rect", "0", "0", "1e15", "1e15"} + shipped, 1,
       "rastrel-cli plan: prostokąt obejmuje więcej komórek, niż siatka może ponumerować lub wypisać",
       "rastrel-cli plan: the rectangle covers more cells than the grid can number or list"},
      {{"wizard", "http://h/wms", "--layers"},
       2,
       "rastrel-cli wizard: --layers wymaga wartości\nużycie: rastrel-cli wizard ",
       "rastrel-cli wizard: --layers needs a value\nusage: rastrel-cli wizard "},
      {{"wizard", "http://h/wms", "--bgcolor", "red"},
       2,
       "rastrel-cli wizard: --bgcolor wymaga sześciu cyfr szesnastkowych RRGGBB",
       "rastrel-cli wizard: --bgcolor needs six hexadecimal digits RRGGBB"},
      {{"wizard", "http://h/wms", "--frobnicate"},
       2,
       "rastrel-cli wizard: nieznana opcja --frobnicate",
       "rastrel-cli wizard: unknown option --frobnicate"},
      {{"wizard", "http://h/wms", "http://h/other"},
       2,
       "rastrel-cli wizard: nieoczekiwany argument http://h/other",
       "rastrel-cli wizard: unexpected argument http://h/other"},
      {{"wizard", "http://h/wms", "--catalogue", folder_ + "/none.txt"},
       2,
       "rastrel-cli wizard: nie ma pliku katalogu: ",
       "rastrel-cli wizard: catalogue file not found: "},
  };
  // Each command line runs once per language and must end with the same code. The texts are
  // searched for, not compared whole, because usage lines or a path may follow them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun polish = Cli(c.args, QStringLiteral("pl_PL.UTF-8"));
    EXPECT_EQ(polish.exitCode, c.exitCode) << polish.err.toStdString();
    EXPECT_TRUE(polish.err.contains(QString::fromUtf8(c.polish))) << polish.err.toStdString();
    const CliRun english = Cli(c.args, QStringLiteral("C.UTF-8"));
    EXPECT_EQ(english.exitCode, c.exitCode) << english.err.toStdString();
    EXPECT_TRUE(english.err.contains(QString::fromUtf8(c.english))) << english.err.toStdString();
    // Only the rows' header, if anything, on the standard output.
    EXPECT_EQ(polish.out, english.out);
  }
}

// A system by its name with or without the mark and in any case, by
// EPSG:N or N: the same plan as by its name.
TEST_F(CommandLine, DrawingSystemByNameOrCode) {
  // North comes first after --point, while the box in the planned address has east first: 490000,
  // 640000 turns into bbox=640000,490000.
  const QStringList point{"--point", "490000", "640000"};
  const CliRun reference = Plan("1992", point);
  ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
  ASSERT_TRUE(reference.out.contains("bbox=640000.000,490000.000,640500.000,490500.000"))
      << reference.out.toStdString();
  // The whole output is compared, so it must not repeat the system in the way it was typed.
  for (const char* typed : {"EPSG:2180", "epsg:2180", "2180", "#1992"}) {
    const CliRun r = Plan(typed, point);
    EXPECT_EQ(r.exitCode, 0) << typed << ": " << r.err.toStdString();
    EXPECT_EQ(r.out, reference.out) << typed;
  }
  // A system switched off for recognition works as well by its plain name.
  const CliRun utm = Plan("#WGS84/UTM34N", point);
  ASSERT_EQ(utm.exitCode, 0) << utm.err.toStdString();
  // Without this check the loop below could pass even if the system were ignored and each plan
  // came out as for 1992.
  EXPECT_NE(utm.out, reference.out);
  for (const char* typed : {"WGS84/UTM34N", "wgs84/utm34n", "EPSG:32634", "32634"}) {
    const CliRun r = Plan(typed, point);
    EXPECT_EQ(r.exitCode, 0) << typed << ": " << r.err.toStdString();
    EXPECT_EQ(r.out, utm.out) << typed;
  }
}

// A name that isn't found and a code that isn't found end the same way: nothing on standard output
// and a list of near names to choose from. A code shared by two systems is refused as well, as
// picking the first would plan in a system the user may not have meant.
TEST_F(CommandLine, UnknownOrAmbiguousSystemListsNames) {
  const CliRun unknown = Plan("PUWG1992", {"--point", "490000", "640000"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.out.isEmpty());
  EXPECT_TRUE(unknown.err.contains("no system \"PUWG1992\" in the catalogue; nearest names: 1992, "))
      << unknown.err.toStdString();
  EXPECT_TRUE(Plan("EPSG:9999", {"--point", "490000", "640000"}).err.contains("nearest names:"));

  const QString twice = folder_ + "/twice.txt";
  // Two rows with the same code 2180 and the same definition, the second one switched off by its
  // mark. The mark does not take it out of the search by code, so 2180 fits both, while the name
  // typed without the mark fits one row.
  test::WriteFileBytes(twice,
                       "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 "
                       "+x_0=500000 +y_0=-5300000 +ellps=GRS80 +units=m +no_defs\"\r\n"
                       "#PL-1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 "
                       "+x_0=500000 +y_0=-5300000 +ellps=GRS80 +units=m +no_defs\"\r\n");
  const CliRun ambiguous =
      Cli({"plan", wms_, "--drawing-crs", "2180", "--catalogue", twice, "--point", "490000", "640000"});
  EXPECT_EQ(ambiguous.exitCode, 2);
  EXPECT_TRUE(ambiguous.err.contains("\"2180\" fits several systems of the catalogue: 1992, #PL-1992"))
      << ambiguous.err.toStdString();
  // The name itself still picks one.
  EXPECT_EQ(
      Cli({"plan", wms_, "--drawing-crs", "PL-1992", "--catalogue", twice, "--point", "490000", "640000"}).exitCode, 0);
}

// Columns are parted by tabs because a name may hold a blank, as "Google Projection" does. A
// switched-off system is listed too, with "no" in the third column and without its mark.
TEST_F(CommandLine, SystemsListsTheCatalogue) {
  const CliRun r = Cli({"systems", "--catalogue", shipped_});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The output ends with a line break, which would otherwise give an empty last entry.
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  // Stops the test here if the list is too short, as lines[0] is read next.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "name\tEPSG\tenabled\tNorthMin\tEastMin\tNorthMax\tEastMax");
  EXPECT_TRUE(lines.contains("1992\t2180\tyes\t100000\t100000\t850000\t900000")) << r.out.toStdString();
  EXPECT_TRUE(lines.contains("2000/7\t2178\tyes\t5400000\t7300000\t6150000\t7700000")) << r.out.toStdString();
  EXPECT_TRUE(lines.contains("WGS84/UTM34N\t32634\tno\t5400000\t150000\t6150000\t850000")) << r.out.toStdString();
  EXPECT_TRUE(lines.contains("Google Projection\t3857\tyes\t6200000\t1500000\t7450000\t2800000"))
      << r.out.toStdString();
  // Comments are no systems.
  for (const QString& line : lines) EXPECT_FALSE(line.startsWith(';')) << line.toStdString();
}

// --xy and --rect-xy take east first and plan exactly what --point and
// --rect plan with the numbers the other way round.
TEST_F(CommandLine, EastFirstPointsPlanLikeNorthFirst) {
  // Comparing the two outputs is enough to show the order of the numbers, because 640000, 490000
  // read north first would give another cell.
  EXPECT_EQ(Plan("1992", {"--xy", "640000", "490000"}).out, Plan("1992", {"--point", "490000", "640000"}).out);
  // The rectangle is 1100 m from south to north and 900 m from west to east, more than one 500 m
  // cell either way. The count of line breaks above 2 asks for the header and at least two rows,
  // so that the comparison below is not between two nearly empty outputs.
  const CliRun rect = Plan("1992", {"--rect", "489500", "639500", "490600", "640400"});
  ASSERT_EQ(rect.exitCode, 0) << rect.err.toStdString();
  EXPECT_GT(rect.out.count('\n'), 2);
  // Both corners are turned round, each pair on its own; the order of the corners stays.
  EXPECT_EQ(Plan("1992", {"--rect-xy", "639500", "489500", "640400", "490600"}).out, rect.out);
}

// A point in no enabled window whose swap lies in one was typed the other
// way round: refused with the point that was meant.
TEST_F(CommandLine, SwappedPointIsRefusedWithWhatWasMeant) {
  // The window of 2000/7 runs from N 5400000 to 6150000 and from E 7300000 to 7700000. N 7500000,
  // E 5800000 is outside, but turned round it is inside, so it is refused. --xy 5800000 7500000
  // means that same point and must be refused too, while --xy 7500000 5800000 is the right order
  // for that option.
  struct Case {
    QStringList area;
    bool refused;
  };
  for (const Case& c : QList<Case>{{{"--point", "7500000", "5800000"}, true},
                                   {{"--xy", "5800000", "7500000"}, true},
                                   {{"--rect", "7500000", "5800000", "7500100", "5800100"}, true},
                                   {{"--point", "5800000", "7500000"}, false},
                                   {{"--xy", "7500000", "5800000"}, false}}) {
    SCOPED_TRACE(c.area.join(' ').toStdString());
    const CliRun r = Plan("2000/7", c.area);
    EXPECT_EQ(r.exitCode, c.refused ? 2 : 0) << r.err.toStdString();
    // The suggestion names north and east explicitly and is the same for the options with east
    // first. For the rectangle it gives the first corner. Nothing may reach standard output, where
    // a reader would take it for a plan.
    if (c.refused) {
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_TRUE(r.err.contains("did you mean N 5800000, E 7500000 (system 2000/7)?")) << r.err.toStdString();
    }
  }
  // Both orders inside a window (the 1992 system is square): nothing to
  // tell apart, the point is planned as given.
  EXPECT_EQ(Plan("1992", {"--point", "640000", "490000"}).exitCode, 0);
  // The suggestion is translated along with the rest, but the numbers and the system's name stay
  // as they are.
  const CliRun polish = Plan("2000/7", {"--point", "7500000", "5800000"}, "pl_PL.UTF-8");
  EXPECT_TRUE(polish.err.contains(QString::fromUtf8("czy chodziło o N 5800000, E 7500000 (układ 2000/7)?")))
      << polish.err.toStdString();
}

}  // namespace
}  // namespace rastrel
