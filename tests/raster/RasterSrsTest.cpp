// The coordinate system beside a raster: GDAL reads it from our
// ".aux.xml" together with the world file, for systems with an EPSG code and
// for catalogue systems known only by their PROJ definition.
#include <gtest/gtest.h>
#include <proj.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "crs/Catalogue.h"
#include "crs/SystemWkt.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "raster/RasterSrs.h"
#include "raster/WorldFile.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/support/NoSpaceLeft.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Writes a small raster with its world file and coordinate system files, then has outside judges
// read them: gdalinfo reports what GDAL found and PROJ decides whether that is the intended
// system. RasterSrsTest installs a fresh catalogue before each test, since the system names looked
// up by SystemWkt come from it. The first test goes through the helpers from GrayRaster to
// GdalInfo and SameSystem; the later ones check file names, escaping, and what stays on disk when
// a write is refused or fails.
QJsonObject GdalInfo(const QString& image) {
  QProcess gdal;
  gdal.start(QStandardPaths::findExecutable(QStringLiteral("gdalinfo")), {QStringLiteral("-json"), image});
  // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. After a
  // failure the parsed object is empty or partial, and the caller's own checks fail too.
  EXPECT_TRUE(gdal.waitForFinished(60000));
  EXPECT_EQ(gdal.exitCode(), 0) << gdal.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(gdal.readAllStandardOutput()).object();
}

// PROJ, not our code, decides whether two descriptions are one system;
// the axis order is compared apart (ESRI text has none).
PJ* Normalised(PJ_CONTEXT* ctx, const QString& text) {
  PJ* raw = proj_create(ctx, text.toUtf8().constData());
  if (!raw) return nullptr;
  // Normalising returns a new object, so raw is released here and the caller owns the result. Null
  // means that PROJ couldn't read the text or couldn't normalise it.
  PJ* crs = proj_normalize_for_visualization(ctx, raw);
  proj_destroy(raw);
  return crs;
}

bool SameSystem(const QString& a, const QString& b) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pa = Normalised(ctx, a);
  PJ* pb = Normalised(ctx, b);
  // A text PROJ can't read gives a null and so counts as a different system, never as a match.
  const bool same = pa && pb && proj_is_equivalent_to_with_ctx(ctx, pa, pb, PJ_COMP_EQUIVALENT);
  // The objects go before the context they were created in.
  if (pa) proj_destroy(pa);
  if (pb) proj_destroy(pb);
  proj_context_destroy(ctx);
  return same;
}

// Whether the system's first axis is northing or latitude.
bool NorthingFirst(const QString& text) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* crs = proj_create(ctx, text.toUtf8().constData());
  PJ* cs = crs ? proj_crs_get_coordinate_system(ctx, crs) : nullptr;
  const char* direction = nullptr;
  // Asks for axis 0 and its direction alone; the null arguments skip the other outputs. The string
  // belongs to cs, so it is compared before cs is destroyed.
  if (cs) proj_cs_get_axis_info(ctx, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr, nullptr);
  const bool north = direction && QByteArray(direction).toLower() == "north";
  if (cs) proj_destroy(cs);
  if (crs) proj_destroy(crs);
  proj_context_destroy(ctx);
  return north;
}

// Saves a 40 by 20 pixel image and returns the raster record for it. x and y are the lower left
// corner on the ground, w and h the ground size, so a width of 400 makes pixels of 10 units.
TRas GrayRaster(const QString& image, double x, double y, double w, double h) {
  QImage pixels(40, 20, QImage::Format_RGB888);
  pixels.fill(Qt::gray);
  EXPECT_TRUE(pixels.save(image));
  TRas r;
  r.FileName = image;
  r.X = x;
  r.Y = y;
  r.Width = w;
  r.Height = h;
  r.PixelWidth = 40;
  r.PixelHeight = 20;
  return r;
}

class RasterSrsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first, so that nothing from an earlier test's catalogue is left when the new
    // lines are installed.
    test::ResetCatalogueFolders();
    // The shipped systems and one a user added without an EPSG code.
    QStringList lines =
        SplitTextLines(FromAnsi(test::ReadFileBytes(test::SourceDir() + QStringLiteral("/data/Transf/proj.txt"))));
    lines << QStringLiteral(
        "\"Budowa 7\" 0 0 1 1 0 \"+proj=tmerc +lat_0=0 +lon_0=20.5 +k=1 +x_0=100000 +y_0=-5500000 +ellps=GRS80 "
        "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs\"");
    test::UseCatalogue(lines);
  }
};

TEST_F(RasterSrsTest, GdalReadsTheSystemAndTheWorldFileTogether) {
  if (QStandardPaths::findExecutable(QStringLiteral("gdalinfo")).isEmpty()) GTEST_SKIP() << "no gdalinfo";
  const QString folder = test::MakeTempFolder(QStringLiteral("srs"));
  // An empty expected value marks a system without an EPSG code; its reference is then built from
  // the catalogue's own definition.
  const struct {
    const char* system;
    const char* expected;  // what PROJ makes of the system
    const char* file;
    double x, y, w, h;
  } cases[] = {
      {"1992", "EPSG:2180", "a.png", 637000, 486000, 400, 200},
      {"2000/6", "EPSG:2177", "b.jpg", 6500000.5, 5800000.25, 40, 20},
      {"WGS84", "EPSG:4326", "c.png", 19.5, 51.25, 0.004, 0.002},
      {"Google Projection", "EPSG:3857", "d.png", 2000000, 6600000, 1222.99, 611.5},
      // No EPSG code in the catalogue: the PROJ definition describes it.
      {"Budowa 7", "", "e.png", 100500.5, 200300.25, 40, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    QString why;
    const QString wkt = SystemWkt(QString::fromUtf8(c.system), false, &why);
    ASSERT_FALSE(wkt.isEmpty()) << why.toStdString();
    QString expected = QString::fromUtf8(c.expected);
    if (expected.isEmpty()) {
      QString definition;
      ASSERT_TRUE(FindSystemDefinition(QString::fromUtf8(c.system), &definition));
      // Without +type=crs PROJ takes a "+proj=" string for a coordinate operation, not a
      // coordinate system, and the comparison would fail.
      expected = definition + QStringLiteral(" +type=crs");
    }
    const TRas r = GrayRaster(folder + u'/' + QLatin1String(c.file), c.x, c.y, c.w, c.h);
    // Both side files must exist before gdalinfo opens the image: the position comes from the
    // world file, the system and the credit from the ".aux.xml".
    ASSERT_EQ(WriteWorldFile(r), kWorldFileWritten);
    ASSERT_TRUE(WriteAuxXml(r.FileName, {wkt, QString(), QStringLiteral("Źródło: GUGiK & co <x>")}, &why))
        << why.toStdString();

    const QJsonObject info = GdalInfo(r.FileName);
    const QString read = info.value("coordinateSystem").toObject().value("wkt").toString();
    EXPECT_TRUE(SameSystem(read, expected)) << read.toStdString();
    // Easting first, as in the world file, also where the system's own
    // axes start with northing or latitude.
    EXPECT_EQ(info.value("coordinateSystem").toObject().value("dataAxisToSRSAxisMapping").toArray().at(0).toInt(),
              NorthingFirst(expected) ? 2 : 1);
    // GDAL's origin is the upper left corner, while the raster record holds the lower left one.
    // For "1992" the top is 486000 + 200 = 486200, the pixel width 400 / 40 = 10 and the row step
    // -200 / 20 = -10, negative because rows run downwards.
    const QJsonArray gt = info.value("geoTransform").toArray();
    ASSERT_EQ(gt.size(), 6);
    EXPECT_NEAR(gt.at(0).toDouble(), c.x, 1e-6);
    EXPECT_NEAR(gt.at(1).toDouble(), c.w / 40, 1e-12);
    EXPECT_NEAR(gt.at(3).toDouble(), c.y + c.h, 1e-6);
    EXPECT_NEAR(gt.at(5).toDouble(), -c.h / 20, 1e-12);
    EXPECT_EQ(info.value("metadata").toObject().value("").toObject().value("Attribution").toString(),
              QStringLiteral("Źródło: GUGiK & co <x>"));
  }
}

TEST_F(RasterSrsTest, PrjHoldsTheEsriTextNamedAfterTheRaster) {
  const QString folder = test::MakeTempFolder(QStringLiteral("prj"));
  QString why;
  const QString esri = SystemWkt(QStringLiteral("1992"), true, &why);
  ASSERT_FALSE(esri.isEmpty()) << why.toStdString();
  EXPECT_TRUE(esri.startsWith(QStringLiteral("PROJCS[")));
  EXPECT_TRUE(SameSystem(esri, QStringLiteral("EPSG:2180")));
  ASSERT_TRUE(WritePrj(folder + QStringLiteral("/T_1.jpg"), {QString(), esri, QString()}, &why));
  // The ".prj" replaces the image's extension, while ".aux.xml" is added after it. In "/m/a.b/T"
  // the dot belongs to the folder, so nothing is cut from the name.
  EXPECT_EQ(test::ReadFileBytes(folder + QStringLiteral("/T_1.prj")), esri.toUtf8());
  EXPECT_EQ(PrjFileName(QStringLiteral("/m/a.b/T")), QStringLiteral("/m/a.b/T.prj"));
  EXPECT_EQ(AuxXmlFileName(QStringLiteral("/m/T_1.png")), QStringLiteral("/m/T_1.png.aux.xml"));
}

TEST_F(RasterSrsTest, UnknownSystemGivesNoTextAndSaysWhy) {
  QString why;
  EXPECT_TRUE(SystemWkt(QStringLiteral("no such system"), false, &why).isEmpty());
  EXPECT_FALSE(why.isEmpty());
  const QString folder = test::MakeTempFolder(QStringLiteral("none"));
  EXPECT_FALSE(WriteAuxXml(folder + QStringLiteral("/a.png"), {}, &why));
  // An empty description is refused before anything reaches the disk; hidden files are listed as
  // well, so a leftover temporary file would show.
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A definition's credit line with markup or control characters still
// makes a file XML readers (GDAL among them) accept.
TEST_F(RasterSrsTest, CreditLineOfAnyTextKeepsTheFileReadable) {
  // U+0001 and U+FFFF are not allowed in XML even when escaped, so each comes back as U+FFFD,
  // while the markup characters come back unchanged.
  const QByteArray text = AuxXmlText({QStringLiteral("WKT"), {}, QStringLiteral("a\x01<b>&\"c\"\xFFFF")});
  QXmlStreamReader xml(text);
  QString credit;
  // atEnd() also turns true on a parse error, so a broken document ends the loop and is reported
  // by hasError() below.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("MDI")) credit = xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << text.toStdString();
  EXPECT_EQ(credit, QString::fromUtf8("a\uFFFD<b>&\"c\"\uFFFD"));
}

TEST_F(RasterSrsTest, PlantedLinkIsRefusedAndItsTargetKept) {
  const QString folder = test::MakeTempFolder(QStringLiteral("link"));
  const QString victim = folder + QStringLiteral("/victim.txt");
  test::WriteFileBytes(victim, "keep");
  const QString raster = folder + QStringLiteral("/a.png");
  for (const QString& planted : {AuxXmlFileName(raster), PrjFileName(raster)}) {
    SCOPED_TRACE(planted.toStdString());
    // Makes a link at the side file's own path that points to victim. The writer must neither
    // write through it nor replace it, so both the target's bytes and the link are checked
    // afterwards.
    ASSERT_TRUE(QFile::link(victim, planted));
    const TRasterSrs srs{SystemWkt(QStringLiteral("1992")), SystemWkt(QStringLiteral("1992"), true), QString()};
    QString why;
    EXPECT_FALSE(planted.endsWith(".prj") ? WritePrj(raster, srs, &why) : WriteAuxXml(raster, srs, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(test::ReadFileBytes(victim), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
  }
}

TEST_F(RasterSrsTest, FullDiskKeepsTheOldFileWhole) {
  test::NoSpaceLeft disk;
  const QString raster = disk.Folder() + QStringLiteral("/a.png");
  // The old file has to be written before Fill() takes the remaining space.
  test::WriteFileBytes(AuxXmlFileName(raster), "<PAMDataset/>");
  disk.Fill();
  QString why;
  // The credit of 4000 characters makes the new text far longer than the 13 bytes it would
  // replace.
  EXPECT_FALSE(WriteAuxXml(raster, {SystemWkt(QStringLiteral("1992")), QString(), QString(4000, u'x')}, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(test::ReadFileBytes(AuxXmlFileName(raster)), QByteArray("<PAMDataset/>"));
  // The old file is the one entry left, so the failed write leaves no partial copy beside it.
  EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("a.png.aux.xml")});
}

}  // namespace
}  // namespace rastrel
