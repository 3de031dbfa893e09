// Every raster rastrel-cli fetch gives a world file also gets its system:
// GDAL itself (gdalinfo) reads the system from the ".aux.xml" and the
// geotransform from the world file, equal to the placement `plan` lists.
#include <gtest/gtest.h>
#include <proj.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "base/FileHelpers.h"
#include "tests/acquisition/FetchTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// Runs rastrel-cli to its end and gives its standard output as lines. Empty lines are dropped, so
// the newline after the last line adds no entry; the test below compares the number of lines with
// a number of files. Standard error is copied only when the caller passes a place for it.
QStringList RunCli(const QStringList& args, int* exitCode, QString* errors = nullptr) {
  QProcess cli;
  cli.start(test::BinDir() + QStringLiteral("/rastrel-cli"), args);
  // Three minutes at most. EXPECT rather than ASSERT, because a fatal GoogleTest assertion needs a
  // function that returns void.
  EXPECT_TRUE(cli.waitForFinished(180000));
  *exitCode = cli.exitCode();
  if (errors) *errors = QString::fromUtf8(cli.readAllStandardError());
  return QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Output that is no JSON object gives an empty object here, so the lookups in the test yield empty
// values and its checks report the failure.
QJsonObject GdalInfo(const QString& image) {
  QProcess gdal;
  gdal.start(QStandardPaths::findExecutable(QStringLiteral("gdalinfo")), {QStringLiteral("-json"), image});
  EXPECT_TRUE(gdal.waitForFinished(60000));
  EXPECT_EQ(gdal.exitCode(), 0) << gdal.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(gdal.readAllStandardOutput()).object();
}

// PROJ decides whether GDAL's system is EPSG:2180 (axis order aside: the
// world file is read easting first whatever the system's own order).
bool Is1992(const QString& wkt) {
  PJ_CONTEXT* ctx = proj_context_create();
  // proj_create gives null for text it cannot read. The null is carried through the conditions
  // below, so such text counts as a different system.
  PJ* a = proj_create(ctx, wkt.toUtf8().constData());
  PJ* b = proj_create(ctx, "EPSG:2180");
  PJ* na = a ? proj_normalize_for_visualization(ctx, a) : nullptr;
  PJ* nb = b ? proj_normalize_for_visualization(ctx, b) : nullptr;
  // This comparison lets names and identifiers differ as long as the parameters agree, so a system
  // that GDAL words in its own way still matches.
  const bool same = na && nb && proj_is_equivalent_to_with_ctx(ctx, na, nb, PJ_COMP_EQUIVALENT);
  for (PJ* p : {a, b, na, nb})
    if (p) proj_destroy(p);
  // The context goes last, since the objects destroyed above were made in it.
  proj_context_destroy(ctx);
  return same;
}

class SystemBesideRaster : public ::testing::Test {
 protected:
  // Without the map peers the test fails; without gdalinfo it is only skipped.
  void SetUp() override {
    ASSERT_FALSE(test::PeerValue(QStringLiteral("SUPPORT_URL")).isEmpty()) << "map peers are not running";
    if (QStandardPaths::findExecutable(QStringLiteral("gdalinfo")).isEmpty()) GTEST_SKIP() << "no gdalinfo";
    work_ = test::MakeTempFolder(QStringLiteral("srs"));
    catalogue_ = test::SourceDir() + QStringLiteral("/data/Transf/proj.txt");
  }

  // The lines come by value because the credit is added to the copy. The test looks for the same
  // credit in the metadata of the images and mosaics, so the two texts must change together.
  QString Definition(const QString& name, QStringList lines) {
    lines << QStringLiteral("Attribution=Źródło: GUGiK");
    return test::WriteDefinition(work_ + u'/' + name + QStringLiteral(".ini"), lines);
  }

  // Builds the definition from what the wizard command prints for the peer's capabilities, so this
  // case also shows that plan and fetch accept the wizard's output.
  QString WmtsDefinition() {
    int code = 0;
    const QStringList lines = RunCli(
        {"wizard", test::PeerValue(QStringLiteral("TMS_MAPPROXY")) + "/service?SERVICE=WMTS&REQUEST=GetCapabilities",
         "--layers", "pattern", "--matrix-set", "pl1992", "--level", "12"},
        &code);
    EXPECT_EQ(code, 0);
    QStringList kept;
    for (const QString& l : lines)
      if (!l.trimmed().isEmpty() && !l.startsWith(u'[')) kept << l.trimmed();
    return Definition(QStringLiteral("wmts"), kept);
  }

  QString work_, catalogue_;
};

TEST_F(SystemBesideRaster, GdalReadsTheDrawingsSystemAndThePlacement) {
  const QString wms = test::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"));
  // The degree service is the metric one with its system and cell sizes replaced. The sizes are
  // written with a decimal comma.
  QStringList degrees = test::WmsLines(wms);
  for (QString& l : degrees) {
    l.replace(QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:4326"));
    if (l.startsWith(QStringLiteral("SizeX="))) l = QStringLiteral("SizeX=0,002");
    if (l.startsWith(QStringLiteral("SizeY="))) l = QStringLiteral("SizeY=0,002");
  }
  // 256 pixels for 0.02 degrees: the single raster of 10 km stays in the
  // server's size limit.
  QStringList coarse = degrees;
  for (QString& l : coarse)
    if (l.startsWith(QStringLiteral("Size"))) l.replace(QStringLiteral("0,002"), QStringLiteral("0,02"));
  // The corners lie half an equator from the origin on the Web Mercator sphere: pi × 6378137 =
  // 20037508.34.
  const QStringList mercator = {"Service_name=TMS",
                                "ServerUrl=" + test::PeerValue(QStringLiteral("TMS_MAPPROXY")) +
                                    "/tiles/1.0.0/pattern/GLOBAL_WEBMERCATOR/$z/$x/$y.png",
                                "Projection=EPSG:3857",
                                "Extension=png",
                                "FileNameTemplate=M_$z_$x_$y",
                                "BlockSizeX=256",
                                "BlockSizeY=256",
                                "UpperLeftX=-20037508.342789244",
                                "UpperLeftY=20037508.342789244",
                                "LowerRightX=20037508.342789244",
                                "LowerRightY=-20037508.342789244",
                                "TileCountX=1",
                                "TileCountY=1",
                                "Level=17",
                                "YOrigin=top"};
  // The area goes unchanged to both plan and fetch, so the two work on the same rectangle. Its
  // numbers are metres of 1992, the drawing system of each run, whatever system the service has.
  const struct {
    const char* name;
    QString definition;
    QStringList area;
    const char* mosaicEpsg;  // the tiles joined: the mosaic is in the service's system; null: no mosaic
  } cases[] = {
      {"WMS 1992 tiles",
       Definition("wms", test::WmsLines(wms)),
       {"--rect", "489100", "640100", "489400", "640400"},
       "2180"},
      {"WMS 1992 single",
       Definition("wms", test::WmsLines(wms)),
       {"--rect", "489100", "640100", "489400", "640400", "--single"},
       nullptr},
      {"WMS 4326 tiles", Definition("degrees", degrees), {"--rect", "489100", "640100", "489300", "640300"}, "4326"},
      // Large enough that no rectangle places it: a north-up copy follows.
      {"WMS 4326 single, north-up",
       Definition("coarse", coarse),
       {"--rect", "486000", "637000", "496000", "647000", "--single"},
       nullptr},
      {"TMS 3857 tiles",
       Definition("mercator", mercator),
       {"--rect", "489100", "640100", "489300", "640300"},
       "3857"},
      {"WMTS 2180 tiles", WmtsDefinition(), {"--rect", "489100", "640100", "489400", "640400"}, "2180"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = work_ + QStringLiteral("/out");
    // The cases share one output folder. A _north.png left by an earlier case could otherwise be
    // found by the search on disk below.
    QDir(out).removeRecursively();
    const QStringList common = {"--catalogue", catalogue_, "--drawing-crs", "1992", "--folder", out};
    int code = 0;
    const QStringList plan = RunCli(QStringList{"plan", c.definition} + c.area + common, &code);
    ASSERT_EQ(code, 0);
    // A heading and at least one raster.
    ASSERT_GE(plan.size(), 2);
    QHash<QString, QStringList> planned;  // file -> plan fields
    // The last field, the file, is the key. The lookups below go by text, so fetch must print the
    // name exactly as plan does.
    for (const QString& line : plan.mid(1)) planned.insert(line.section(u'\t', -1), line.split(u'\t'));
    QString errors;
    const QString mosaic = work_ + QStringLiteral("/mosaic.tif");
    // A mosaic left by an earlier case must not pass for this one's.
    QFile::remove(mosaic);
    QStringList outputs{"--world-files", "--prj", "--yes"};
    if (c.mosaicEpsg) outputs << QStringLiteral("--mosaic") << mosaic;
    const QStringList fetched = RunCli(QStringList{"fetch", c.definition} + c.area + common + outputs, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    // The lines of fetch are counted without skipping a heading. Two plan lines with the same file
    // would merge into one entry of the hash.
    ASSERT_EQ(fetched.size(), planned.size());
    QStringList images;
    for (const QString& line : fetched) {
      const QString image = line.section(u'\t', 2, 2);
      images << image;
      const QString north = PathWithoutExt(image) + QStringLiteral("_north.png");
      if (QFileInfo::exists(north)) images << north;
    }
    // The case is picked out by its name: one raster and its copy.
    if (QLatin1String(c.name).contains(QLatin1String("north-up"))) ASSERT_EQ(images.size(), 2);
    if (c.mosaicEpsg) {
      // The mosaic says its own system, the service's, and the credit.
      const QJsonObject info = GdalInfo(mosaic);
      const QString wkt = info.value("coordinateSystem").toObject().value("wkt").toString();
      // WKT closes with the identifier of its outermost element, so the end of the text gives the
      // code of the whole system and not that of a part, such as the datum.
      EXPECT_TRUE(wkt.endsWith(QStringLiteral("ID[\"EPSG\",%1]]").arg(QLatin1String(c.mosaicEpsg))))
          << wkt.right(80).toStdString();
      EXPECT_EQ(info.value("metadata").toObject().value("").toObject().value("Attribution").toString(),
                QStringLiteral("Źródło: GUGiK"));
      // Only the presence of a placement is checked for the mosaic, not its values.
      EXPECT_EQ(info.value("geoTransform").toArray().size(), 6);
    }
    for (const QString& image : images) {
      SCOPED_TRACE(image.toStdString());
      const QJsonObject info = GdalInfo(image);
      const QJsonObject system = info.value("coordinateSystem").toObject();
      // Unlike the mosaic, an image must be in the drawing's system even when the service works in
      // degrees or Web Mercator.
      EXPECT_TRUE(Is1992(system.value("wkt").toString())) << system.value("wkt").toString().toStdString();
      EXPECT_EQ(info.value("metadata").toObject().value("").toObject().value("Attribution").toString(),
                QStringLiteral("Źródło: GUGiK"));
      // The .prj goes straight to PROJ, so it is checked apart from what GDAL read.
      EXPECT_TRUE(Is1992(QString::fromUtf8(test::ReadFileBytes(PathWithoutExt(image) + QStringLiteral(".prj")))));
      const QJsonArray gt = info.value("geoTransform").toArray();
      ASSERT_EQ(gt.size(), 6);
      if (!planned.contains(image)) {
        // The north-up copy: no turn left.
        EXPECT_EQ(gt.at(2).toDouble(), 0);
        EXPECT_EQ(gt.at(4).toDouble(), 0);
        continue;
      }
      const QStringList f = planned.value(image);
      // The plan gives the lower-left corner, the width and height, and the turn in radians,
      // anticlockwise.
      const double x = f[6].toDouble(), y = f[7].toDouble(), w = f[8].toDouble(), h = f[9].toDouble(),
                   rot = f[10].toDouble();
      const QJsonArray size = info.value("size").toArray();
      const double p = w / size.at(0).toDouble(), q = h / size.at(1).toDouble();
      const double cs = std::cos(rot), sn = std::sin(rot);
      // GDAL's origin is the outer corner of the upper-left pixel.
      EXPECT_NEAR(gt.at(0).toDouble(), x - h * sn, 1e-6);
      // The upper-left corner is the lower-left one moved by the height along the turned side.
      // With a height of 500 and a turn of 0.01 it lies 5.0 to the left and 499.975 up.
      EXPECT_NEAR(gt.at(3).toDouble(), y + h * cs, 1e-6);
      EXPECT_NEAR(gt.at(1).toDouble(), p * cs, 1e-6);
      // Terms 1 and 4 are the step to the next column, 2 and 5 the step to the next row. Rows run
      // downwards, so without a turn term 2 is 0 and term 5 is -q.
      EXPECT_NEAR(gt.at(2).toDouble(), q * sn, 1e-6);
      EXPECT_NEAR(gt.at(4).toDouble(), p * sn, 1e-6);
      EXPECT_NEAR(gt.at(5).toDouble(), -q * cs, 1e-6);
    }
  }
}

}  // namespace
}  // namespace rastrel
