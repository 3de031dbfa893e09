// rastrel-cli plan, run as the real program on definition files and a
// catalogue written here.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <cmath>

#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using test::MakeTempFolder;
using test::WriteFileBytes;

// Serves twice: quoted in the catalogue, and split at spaces into arguments for cs2cs. It
// therefore has to keep exactly one space between its parts and no space inside one.
const char kTmerc1992[] =
    "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 "
    "+units=m +no_defs";
const char kMerc[] =
    "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0.0 +k=1.0 +units=m +nadgrids=@null "
    "+wktext +no_defs";

// The exit codes the tests tell apart are 0 for a printed plan, 1 for a plan that was refused or
// could not be made, and 2 for arguments that do not fit. The -1 stands until a run has filled it
// in.
struct PlanRun {
  int exitCode = -1;
  QStringList lines;  // standard output without the header
  QString header;
  QString errors;
};

class PlanCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder(QStringLiteral("plan"));
    catalogue_ = folder_ + QStringLiteral("/systems.txt");
    // The window of 1992 reaches past the WMTS matrix's top edge at
    // N 850000, so that points north of it are recognised (a point in no
    // window whose swap lies in one is refused as typed the wrong way round).
    WriteFileBytes(catalogue_,
                   ToAnsi(QStringLiteral("; test catalogue\r\n"
                                         "1992 100000 100000 900000 900000 2180 \"%1\"\r\n"
                                         "WGS84 48 13 56 25 4326 \"+proj=longlat +datum=WGS84 +no_defs\"\r\n"
                                         "\"Google Projection\" 6200000 1500000 7450000 2800000 3857 \"%2\"\r\n")
                              .arg(QLatin1String(kTmerc1992), QLatin1String(kMerc))));
  }

  // Bodies are written with plain \n for reading; the file gets \r\n and the ANSI code page. The
  // replacement works in place, hence the copy of the constant body.
  QString Definition(const QString& name, const QString& body) {
    const QString path = folder_ + u'/' + name;
    WriteFileBytes(path, ToAnsi(QString(body).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
    return path;
  }

  // Sizes use a decimal comma: "500,000" is 500 units, not half a million. With 1000 pixels to a
  // block this makes 2 pixels per unit. Every call writes the same wms.ini, so a test that needs
  // two definitions has to run Plan on the first before it asks for the second.
  QString Wms(const QString& params = QStringLiteral("VERSION=1.1.1&SRS=EPSG:2180&LAYERS=a"),
              const QString& templ = QStringLiteral("OP_$wy_$wx_$wy2_$wx2"), const QString& projection = "EPSG:2180",
              const QString& size = QStringLiteral("500,000")) {
    // All four values go into one arg call, which fills the places in a single pass. Chained calls
    // would search the inserted text again and take the %20 of "LAYERS=a%20b" for a place of its
    // own.
    return Definition(QStringLiteral("wms.ini"),
                      QStringLiteral("[setup]\nService_name=WMS\nServerUrl=http://maps.example/wms\n"
                                     "ServerUrlParams=%1\nProjection=%3\nExtension=png\nFileNameTemplate=%2\n"
                                     "SizeX=%4\nSizeY=%4\nBlockSizeX=1000\nBlockSizeY=1000\n")
                          .arg(params, templ, projection, size));
  }

  // One tile covers the whole square at level 0, so level 17 has 2^17 = 131072 tiles a side,
  // counted from the top. The corner values carry a decimal comma, as the sizes of the WMS
  // definition do.
  QString Tms() {
    return Definition(QStringLiteral("tms.ini"),
                      QStringLiteral("[Setup]\nService_name=TMS\nServerUrl=http://tiles.example/$z/$x/$y.png?q=$q\n"
                                     "Projection=EPSG:3857\nExtension=png\nFileNameTemplate=osm_$z_$x_$y\n"
                                     "BlockSizeX=256\nBlockSizeY=256\nUpperLeftX=-20037508,342\n"
                                     "UpperLeftY=20037508,342\nLowerRightX=20037508,342\nLowerRightY=-20037508,342\n"
                                     "TileCountX=1\nTileCountY=1\nLevel=17\nYOrigin=top\n"));
  }

  PlanRun Plan(QStringList args) {
    const QString program = test::BinDir() + QStringLiteral("/rastrel-cli");
    EXPECT_TRUE(QFileInfo::exists(program));
    args.prepend(QStringLiteral("plan"));
    args << QStringLiteral("--catalogue") << catalogue_ << QStringLiteral("--folder") << folder_ + "/out";
    QProcess process;
    // The messages the cases read are the English ones.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.remove(QStringLiteral("LC_ALL"));
    english.remove(QStringLiteral("LC_MESSAGES"));
    english.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(english);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(120000));
    PlanRun run;
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (!run.lines.isEmpty()) run.header = run.lines.takeFirst();
    return run;
  }

  QString folder_;
  QString catalogue_;
};

// Column and row, still joined by their tab. A set hides a cell planned twice, so tests that care
// about repeats compare the number of lines as well.
QSet<QString> Cells(const PlanRun& run) {
  QSet<QString> cells;
  for (const QString& line : run.lines) cells.insert(line.section(u'\t', 0, 1));
  return cells;
}

// Points are given northing first. With cells of 500 units the easting 637210.4 falls in column
// 1274 (1274 x 500 = 637000) and the northing 486255.9 in row 972 (972 x 500 = 486000); the box
// and the file name follow from these corners.
TEST_F(PlanCommandTest, PointOfTheWorkedWmsExample) {
  const PlanRun run = Plan({Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--point"),
                        QStringLiteral("486255.9"), QStringLiteral("637210.4")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(run.header, QStringLiteral("column\trow\tminX\tminY\tW\tH\tX\tY\tWidth\tHeight\tRotation\t"
                                       "PixelWidth\tPixelHeight\turl\tfile"));
  ASSERT_EQ(run.lines.size(), 1);
  const QStringList f = run.lines[0].split(u'\t');
  ASSERT_EQ(f.size(), 15);
  EXPECT_EQ(f[0], QStringLiteral("1274"));
  EXPECT_EQ(f[1], QStringLiteral("972"));
  EXPECT_EQ(f[2].toDouble(), 637000);
  EXPECT_EQ(f[3].toDouble(), 486000);
  EXPECT_EQ(f[6].toDouble(), 637000);  // same systems: placed as it is
  EXPECT_EQ(f[10].toDouble(), 0);
  EXPECT_EQ(f[11], QStringLiteral("1000"));
  EXPECT_EQ(f[12], QStringLiteral("1000"));
  EXPECT_EQ(f[13], QStringLiteral("http://maps.example/wms?VERSION=1.1.1&SRS=EPSG:2180&LAYERS=a"
                                  "&bbox=637000.000,486000.000,637500.000,486500.000&width=1000&height=1000"));
  EXPECT_EQ(f[14], folder_ + QStringLiteral("/out/OP_637000_486000_637500_486500.png"));
}

// The same cell as in the test before, but version 1.3.0 puts the northing first for EPSG:2180, so
// each pair in the box changes places. The parameters are encoded once more on the way into the
// address: the % of %20 becomes %25, giving %2520.
TEST_F(PlanCommandTest, WmsVersion130BoxInTheSystemsAxisOrder) {
  const PlanRun run = Plan({Wms(QStringLiteral("VERSION=1.3.0&CRS=EPSG:2180&LAYERS=a%20b")), QStringLiteral("--drawing-crs"),
                        QStringLiteral("1992"), QStringLiteral("--point"), QStringLiteral("486255.9"),
                        QStringLiteral("637210.4")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  EXPECT_TRUE(run.lines[0].section(u'\t', 13, 13).endsWith(
      QStringLiteral("LAYERS=a%2520b&bbox=486000.000,637000.000,486500.000,637500.000&width=1000&height=1000")));
}

// Eastings 1100 to 2400 touch columns 2 to 4 and northings 900 to 1900 rows 1 to 3, so 9 cells.
// Both the count and the set are checked: the count alone would accept a repeat in place of a
// missed cell.
TEST_F(PlanCommandTest, RectangleWalkGivesEachCrossedCellOnce) {
  // Picked from the upper-right corner to the lower-left one.
  const PlanRun run = Plan({Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                        QStringLiteral("1900"), QStringLiteral("2400"), QStringLiteral("900"), QStringLiteral("1100")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(run.lines.size(), 9);
  EXPECT_EQ(Cells(run), (QSet<QString>{"2\t1", "3\t1", "4\t1", "2\t2", "3\t2", "4\t2", "2\t3", "3\t3", "4\t3"}));
  // Row by row from the first corner picked.
  EXPECT_TRUE(run.lines.first().startsWith(QStringLiteral("4\t3\t")));
}

// "--summary": the count, the bytes and the seconds of the rasters the rows
// would list, without the rows.
TEST_F(PlanCommandTest, SummaryCountsBytesAndSecondsWithoutTheRows) {
  const QStringList rect{QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                         QStringLiteral("900"),           QStringLiteral("1100"), QStringLiteral("1900"),
                         QStringLiteral("2400")};
  const PlanRun rows = Plan(QStringList{Wms()} + rect);
  ASSERT_EQ(rows.exitCode, 0) << rows.errors.toStdString();
  const PlanRun summary = Plan(QStringList{Wms()} + rect + QStringList{QStringLiteral("--summary")});
  ASSERT_EQ(summary.exitCode, 0) << summary.errors.toStdString();
  // Without a header, the first of the three lines is read as one.
  const QStringList all = QStringList{summary.header} + summary.lines;
  ASSERT_EQ(all.size(), 3) << all.join('\n').toStdString();
  EXPECT_EQ(all[0], QStringLiteral("rasters\t%1").arg(rows.lines.size()));
  // 1000 × 1000 pixels of PNG each, half a byte a pixel.
  EXPECT_EQ(all[1], QStringLiteral("bytes\t%1").arg(rows.lines.size() * 500000));
  EXPECT_TRUE(all[2].startsWith(QStringLiteral("seconds\t"))) << all[2].toStdString();
  EXPECT_GT(all[2].section(u'\t', 1).toInt(), 0);
  // One single raster of 2600 × 2000 pixels.
  const PlanRun single = Plan(QStringList{Wms()} + rect + QStringList{"--single", "--summary"});
  ASSERT_EQ(single.exitCode, 0) << single.errors.toStdString();
  EXPECT_EQ(single.header, QStringLiteral("rasters\t1"));
  EXPECT_EQ(single.lines.value(0), QStringLiteral("bytes\t2600000"));
}

// A single raster is not aligned to cells: its box is the rectangle itself, and column and row are
// both 0. The resolution stays that of the definition, 1000 pixels for 500 units, so 1300 x 1000
// units give 2600 x 2000 pixels.
TEST_F(PlanCommandTest, SingleRasterOverTheRectangle) {
  const PlanRun run = Plan({Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                        QStringLiteral("900"), QStringLiteral("1100"), QStringLiteral("1900"), QStringLiteral("2400"),
                        QStringLiteral("--single")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  const QStringList f = run.lines[0].split(u'\t');
  EXPECT_EQ(f[0] + f[1], QStringLiteral("00"));
  EXPECT_EQ(f[11], QStringLiteral("2600"));
  EXPECT_EQ(f[12], QStringLiteral("2000"));
  EXPECT_TRUE(f[13].endsWith(QStringLiteral("bbox=1100.000,900.000,2400.000,1900.000&width=2600&height=2000")));
}

// The tile of a drawing point in another system agrees with PROJ's own
// transformation, and the placement brings the tile back around the point.
TEST_F(PlanCommandTest, TmsPointFromThe1992System) {
  const double north = 486255.9, east = 637210.4;
  const PlanRun run = Plan({Tms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--point"),
                        QString::number(north, 'f', 1), QString::number(east, 'f', 1)});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_EQ(run.lines.size(), 1);
  const QStringList f = run.lines[0].split(u'\t');

  // This comparison needs PROJ's cs2cs on the machine; without it the test goes on with the checks
  // of the placement only.
  const QString cs2cs = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
  if (!cs2cs.isEmpty()) {
    QProcess proj;
    proj.start(cs2cs, QStringList{QStringLiteral("-f"), QStringLiteral("%.6f")} +
                          QString::fromLatin1(kTmerc1992).split(u' ') + QStringList{QStringLiteral("+to")} +
                          QString::fromLatin1(kMerc).split(u' '));
    // cs2cs takes easting before northing here, the reverse of the program's --point. Closing the
    // channel ends its input, without which it would keep waiting for more points.
    proj.write(QByteArray::number(east, 'f', 1) + ' ' + QByteArray::number(north, 'f', 1) + '\n');
    proj.closeWriteChannel();
    ASSERT_TRUE(proj.waitForFinished(30000));
    const QStringList xy = QString::fromLatin1(proj.readAllStandardOutput()).simplified().split(u' ');
    ASSERT_GE(xy.size(), 2);
    // The width of the Web Mercator square over 2^17 tiles, about 305.7 m. Columns count from the
    // left edge and rows from the top one, so the row subtracts y from the upper limit.
    const double tile = 40075016.684 / 131072;
    EXPECT_EQ(f[0].toInt(), int(std::floor((xy[0].toDouble() + 20037508.342) / tile)));
    EXPECT_EQ(f[1].toInt(), int(std::floor((20037508.342 - xy[1].toDouble()) / tile)));
  }
  const double x = f[6].toDouble(), y = f[7].toDouble(), w = f[8].toDouble(), h = f[9].toDouble();
  // The placed corner may lie on any side of the point because the tile is turned, so the test
  // asks only for a distance below two tiles.
  EXPECT_LT(std::fabs(x - east), 2 * w);
  EXPECT_LT(std::fabs(y - north), 2 * h);
  EXPECT_NEAR(w, 188, 5);  // 305.7 m of Web Mercator near latitude 52°
  // Radians: the point lies about 2° east of the 19° meridian of the 1992 system, and 2° x sin 52°
  // is about 1.6°, or 0.028.
  EXPECT_NEAR(f[10].toDouble(), 0.028, 0.01);
  // A tile server's 256-row tile has 256 rows, whatever the placed aspect.
  EXPECT_EQ(f[11], QStringLiteral("256"));
  EXPECT_EQ(f[12], QStringLiteral("256"));
  // Compared up to "?q=" only; what replaces $q is not checked here.
  EXPECT_TRUE(f[13].startsWith(QStringLiteral("http://tiles.example/17/") + f[0] + u'/' + f[1] + QStringLiteral(".png?q=")));
  EXPECT_EQ(f[14], folder_ + QStringLiteral("/out/osm_17_") + f[0] + u'_' + f[1] + QStringLiteral(".png"));
}

// Drawing in metres, service in degrees: very many sample points, few cells.
TEST_F(PlanCommandTest, GeographicServiceFromAProjectedDrawing) {
  const QString wms = Wms(QStringLiteral("VERSION=1.3.0&CRS=EPSG:4326&LAYERS=a"), QStringLiteral("G_$wy_$wx"),
                          QStringLiteral("EPSG:4326"), QStringLiteral("0,01"));
  const PlanRun run = Plan({wms, QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                        QStringLiteral("486000"), QStringLiteral("637000"), QStringLiteral("486010"),
                        QStringLiteral("637010")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  ASSERT_GE(run.lines.size(), 1);
  // A 10 m square is far smaller than a cell of 0.01°, so it can meet four cells at most, when a
  // corner shared by them lies inside it.
  EXPECT_LE(run.lines.size(), 4);
  EXPECT_EQ(Cells(run).size(), run.lines.size());
  for (const QString& line : run.lines) {
    const QStringList f = line.split(u'\t');
    // Box northing first for EPSG:4326 in version 1.3.0; names with degrees.
    EXPECT_TRUE(f[13].contains(QStringLiteral("&bbox=5") )) << f[13].toStdString();
    EXPECT_TRUE(QFileInfo(f[14]).fileName().contains(u'.')) << f[14].toStdString();
    // In file names $wy is the easting and $wx the northing, so the longitude of about 21° comes
    // first here even though the box in the address starts with the latitude.
    EXPECT_TRUE(QFileInfo(f[14]).fileName().startsWith(QStringLiteral("G_20.")) ||
                QFileInfo(f[14]).fileName().startsWith(QStringLiteral("G_21."))) << f[14].toStdString();
  }
}

// The box in the address is the rectangle the raster is placed on, to the
// last digit, for a single raster and for cells, in either axis order: a
// degree box written with 3 decimals asked for up to 50 m of other ground.
TEST_F(PlanCommandTest, DegreeBoxInTheAddressIsThePlannedRectangle) {
  // northFirst is the axis order expected in the address: true for version 1.3.0 with EPSG:4326,
  // false for 1.1.1.
  struct Case {
    const char* params;
    bool northFirst;
    QStringList input;
  };
  const QStringList rect{"--rect", "493010", "643010", "493170", "643290"};
  const QList<Case> cases{
      {"VERSION=1.3.0&CRS=EPSG:4326&LAYERS=a", true, rect + QStringList{"--single"}},
      {"VERSION=1.1.1&SRS=EPSG:4326&LAYERS=a", false, rect + QStringList{"--single"}},
      {"VERSION=1.3.0&CRS=EPSG:4326&LAYERS=a", true, {"--point", "493050", "643050"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params + (" " + c.input.join(' ')).toStdString());
    // A cell of 0.0015° puts every second cell edge halfway between thousandths, such as 21.0015,
    // so a box rounded to 3 decimals could not pass.
    const QString wms = Wms(QLatin1String(c.params), QStringLiteral("G_$wy_$wx"), QStringLiteral("EPSG:4326"),
                            QStringLiteral("0,0015"));
    const PlanRun run = Plan(QStringList{wms, QStringLiteral("--drawing-crs"), QStringLiteral("1992")} + c.input);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_GE(run.lines.size(), 1);
    for (const QString& line : run.lines) {
      const QStringList f = line.split(u'\t');
      const QString bbox = f[13].section(QStringLiteral("&bbox="), 1).section(u'&', 0, 0);
      const QStringList v = bbox.split(u',');
      ASSERT_EQ(v.size(), 4) << f[13].toStdString();
      // The plan gives a corner and a size, so each maximum is the sum of two rounded numbers and
      // may be off by 1e-9; the tolerance of 2e-9 leaves room for that.
      const double minX = f[2].toDouble(), minY = f[3].toDouble(), maxX = minX + f[4].toDouble(),
                   maxY = minY + f[5].toDouble();
      const double want[4] = {c.northFirst ? minY : minX, c.northFirst ? minX : minY, c.northFirst ? maxY : maxX,
                              c.northFirst ? maxX : maxY};
      // The plan prints 9 decimals (0.1 mm of ground).
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i].toDouble(), want[i], 2e-9) << bbox.toStdString();
    }
  }
}

// Drawing and service both in degrees: no transformation runs, yet the box
// numbers of the names keep 3 decimals, so 0.01° cells get names of their own
// (whole degrees gave every cell the same name, and the reuse option then
// took the first file for all of them).
TEST_F(PlanCommandTest, GeographicServiceWithTheDrawingInTheSameSystem) {
  const QString wms = Wms(QStringLiteral("VERSION=1.1.1&SRS=EPSG:4326&LAYERS=a"), QStringLiteral("G_$wy_$wx"),
                          QStringLiteral("EPSG:4326"), QStringLiteral("0,01"));
  const PlanRun run = Plan({wms, QStringLiteral("--drawing-crs"), QStringLiteral("WGS84"), QStringLiteral("--rect"),
                        QStringLiteral("52.001"), QStringLiteral("21.001"), QStringLiteral("52.029"),
                        QStringLiteral("21.019")});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  // Latitudes 52.001 to 52.029 cross 3 rows and longitudes 21.001 to 21.019 cross 2 columns. The
  // name checked below belongs to the cell of the last row and column.
  ASSERT_EQ(run.lines.size(), 6);
  QSet<QString> names;
  for (const QString& line : run.lines) names.insert(QFileInfo(line.section(u'\t', 14, 14)).fileName());
  EXPECT_EQ(names.size(), 6) << names.values().join(' ').toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("G_21.010_52.020.png"))) << names.values().join(' ').toStdString();
}

TEST_F(PlanCommandTest, RefusedTemplateStopsWithAMessage) {
  const PlanRun run = Plan({Wms(QStringLiteral("VERSION=1.1.1"), QStringLiteral("../../escape_$x")),
                        QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                        QStringLiteral("900"), QStringLiteral("1100"), QStringLiteral("1900"), QStringLiteral("2400")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.lines.isEmpty());
  // Without the row in the template the cells' names carry their box.
  EXPECT_TRUE(run.errors.contains(QStringLiteral("../../escape_2_1000_500_1500_1000.png"))) << run.errors.toStdString();
}

// The cells come from the grid, so no limit of sample points is needed: a
// rectangle whose cells the grid cannot number is refused, and
// "--max-points" is still taken (checked, and changing nothing).
TEST_F(PlanCommandTest, WalkNeedsNoPointLimit) {
  const auto rect = [&](const QStringList& corners, const QStringList& extra = {}) {
    return Plan(QStringList{Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect")} +
                corners + extra);
  };
  const PlanRun absurd = rect({"0", "0", "1e15", "1e15"});
  EXPECT_EQ(absurd.exitCode, 1);
  EXPECT_TRUE(absurd.lines.isEmpty());
  EXPECT_TRUE(absurd.errors.contains(QStringLiteral("more cells than the grid can number")))
      << absurd.errors.toStdString();
  const QStringList corners{"900", "1100", "1900", "2400"};
  const PlanRun plain = rect(corners);
  ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
  const PlanRun limited = rect(corners, {"--max-points", "1"});
  EXPECT_EQ(limited.exitCode, 0) << limited.errors.toStdString();
  EXPECT_EQ(limited.lines, plain.lines);
  EXPECT_EQ(rect(corners, {"--max-points", "0"}).exitCode, 2);
  EXPECT_EQ(rect(corners, {"--max-points", "many"}).exitCode, 2);

  // A 0.002° service under the 1992 drawing: a kilometre is a few dozen
  // cells, each once (the sampling walk needed 10^12 points for it).
  const QString degrees = Wms(QStringLiteral("VERSION=1.1.1&SRS=EPSG:4326&LAYERS=a"), QStringLiteral("D_$x_$y"),
                              QStringLiteral("EPSG:4326"), QStringLiteral("0,002"));
  const PlanRun km = Plan({degrees, "--drawing-crs", "1992", "--rect", "492000", "642000", "493000", "643000"});
  ASSERT_EQ(km.exitCode, 0) << km.errors.toStdString();
  EXPECT_FALSE(km.lines.isEmpty());
  EXPECT_EQ(Cells(km).size(), km.lines.size());
}

// In turn: no drawing system, neither a point nor a rectangle, a coordinate that is no number, and
// a single raster from a tile server. A definition file that does not exist is a failure of the
// run instead, so it ends with 1 and a message.
TEST_F(PlanCommandTest, BadArguments) {
  EXPECT_EQ(Plan({Wms(), QStringLiteral("--point"), QStringLiteral("1"), QStringLiteral("2")}).exitCode, 2);
  EXPECT_EQ(Plan({Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992")}).exitCode, 2);
  EXPECT_EQ(Plan({Wms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--point"),
                  QStringLiteral("x"), QStringLiteral("2")})
                .exitCode,
            2);
  EXPECT_EQ(Plan({Tms(), QStringLiteral("--drawing-crs"), QStringLiteral("1992"), QStringLiteral("--rect"),
                  QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                  QStringLiteral("--single")})
                .exitCode,
            2);
  const PlanRun missing = Plan({folder_ + QStringLiteral("/none.ini"), QStringLiteral("--drawing-crs"),
                            QStringLiteral("1992"), QStringLiteral("--point"), QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_FALSE(missing.errors.isEmpty());
}

// A WMTS level as a tile server: a point north of the matrix's corner has
// no tile, a rectangle over the corner plans only the tiles inside, and no
// single raster is offered.
TEST_F(PlanCommandTest, WmtsPlansOnlyTheTilesOfItsMatrix) {
  // A WMTS pixel counts as 0.28 mm, so this scale denominator gives 1 m pixels and tiles of 256 m.
  // The corner is written northing first: rows run down from 850000 and columns to the right from
  // 100000.
  const QString def =
      Definition(QStringLiteral("wmts.ini"),
                 QStringLiteral("[setup]\nService_name=WMTS\nServerUrl=http://h/wmts\nProjection=EPSG:2180\nLayer=L\n"
                                "Style=default\nFormat=image/png\nTileMatrixSet=S\nTileMatrix=S:3\nLevel=3\n"
                                "ScaleDenominator=3571.428571428571\nTopLeftCorner=850000 100000\nBlockSizeX=256\n"
                                "BlockSizeY=256\nMatrixWidth=3000\nMatrixHeight=3000\nMinTileCol=1\n"
                                "Extension=png\nFileNameTemplate=W_$z_$x_$y\n"));
  const QStringList crs{"--drawing-crs", "1992"};
  // Northing 850100 lies 100 m above the top edge, which would be row -1.
  const PlanRun outside = Plan(QStringList{def} + crs + QStringList{"--point", "850100", "100300"});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_TRUE(outside.errors.contains("outside the tiles")) << outside.errors.toStdString();
  // Columns 0..1 and rows -1..0 meet the rectangle; column 0 is below the
  // limits and row -1 above the matrix: one tile.
  const PlanRun corner = Plan(QStringList{def} + crs + QStringList{"--rect", "849900", "100100", "850100", "100300"});
  ASSERT_EQ(corner.exitCode, 0) << corner.errors.toStdString();
  ASSERT_EQ(corner.lines.size(), 1) << corner.lines.join('\n').toStdString();
  EXPECT_TRUE(corner.lines[0].contains("W_3_1_0.png")) << corner.lines[0].toStdString();
  EXPECT_TRUE(corner.lines[0].contains("TILEMATRIX=S:3&TILEROW=0&TILECOL=1")) << corner.lines[0].toStdString();
  const PlanRun single =
      Plan(QStringList{def} + crs + QStringList{"--rect", "849900", "100100", "850100", "100300", "--single"});
  EXPECT_EQ(single.exitCode, 2);
}

}  // namespace
}  // namespace rastrel
