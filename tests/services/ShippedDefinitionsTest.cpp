// The definitions shipped with the program: they load with the shipped
// catalogue, plan rasters where a Polish user works, and the first run
// without a support server copies them into the new services folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cmath>

#include "base/FileHelpers.h"
#include "base/Settings.h"
#include "crs/Catalogue.h"
#include "platform/SpecialFolders.h"
#include "services/OnlineDefinitions.h"
#include "services/ProviderTerms.h"
#include "services/ServiceDefinition.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// The tests run on the files in the source tree, with the shipped catalogue copied to where the
// program looks for it.
class Shipped : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(ProgramIniPath());
    const QString transf = SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Common/Transf";
    QDir().mkpath(transf);
    // QFile::copy does not overwrite, so a proj.txt left by another test would make the copy fail.
    QFile::remove(transf + "/proj.txt");
    ASSERT_TRUE(QFile::copy(test::SourceDir() + "/data/Transf/proj.txt", transf + "/proj.txt"));
    // Must follow the copy, so that the catalogue folder is looked up afresh and not taken from an
    // earlier test.
    ForgetCatalogueFolder();
    shipped_ = test::SourceDir() + "/data/samples/services/";
  }
  QStringList Files() const { return QDir(shipped_).entryList({"*.ini"}, QDir::Files); }
  QString shipped_;
};

TEST_F(Shipped, OrthophotoWmsIn1992AndAStreetMapWithItsTerms) {
  // Every file has to load, but the two roles need just one file each. An empty folder also fails
  // here, since both flags would stay false.
  bool orthophoto = false, streetMap = false;
  for (const QString& file : Files()) {
    SCOPED_TRACE(file.toStdString());
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s));
    EXPECT_TRUE(s.ServerUrl.startsWith("https://"));
    if (s.Kind().Name == "WMS" && s.Projection == "EPSG:2180") orthophoto = true;
    if (s.Kind().Name == "TMS" && !s.LicenseUrl.isEmpty()) {
      streetMap = true;
      EXPECT_TRUE(s.ServerUrl.contains("$z") && s.ServerUrl.contains("$x") && s.ServerUrl.contains("$y"));
    }
  }
  EXPECT_TRUE(orthophoto);
  EXPECT_TRUE(streetMap);
}

// Every shipped definition names its provider's published terms, so the
// first fetch from it asks for them once (the geoportal's services share one).
TEST_F(Shipped, EachNamesItsProvidersTermsAndTheFirstFetchAsksForThem) {
  QStringList asked;
  const TermsQuestion ask = [&asked](const QString& address) {
    asked << address;
    return true;
  };
  for (const QString& file : Files()) {
    SCOPED_TRACE(file.toStdString());
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s));
    EXPECT_TRUE(s.LicenseUrl.startsWith("https://")) << s.LicenseUrl.toStdString();
    EXPECT_TRUE(ConfirmProviderTerms(s.LicenseUrl, ask));
    if (s.ServerUrl.contains("geoportal.gov.pl")) EXPECT_EQ(s.LicenseUrl, "https://www.geoportal.gov.pl/regulamin");
  }
  asked.sort();
  EXPECT_EQ(asked, QStringList({"https://www.geoportal.gov.pl/regulamin", "https://www.openstreetmap.org/copyright"}));
}

// Every shipped definition credits its provider, in the words of the
// provider's terms (the geoportal's as GUGiK, OpenStreetMap's as its
// contributors); the ANSI file reads as the Polish text.
TEST_F(Shipped, EachCreditsItsProvider) {
  for (const QString& file : Files()) {
    SCOPED_TRACE(file.toStdString());
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s));
    if (s.ServerUrl.contains("geoportal.gov.pl"))
      EXPECT_TRUE(s.Attribution.endsWith(QString::fromUtf8("Główny Urząd Geodezji i Kartografii (geoportal.gov.pl)")))
          << s.Attribution.toStdString();
    else if (s.ServerUrl.contains("integracja.gugik.gov.pl"))  // the parcels, with the districts' data
      EXPECT_TRUE(s.Attribution.contains(QString::fromUtf8("Główny Urząd Geodezji i Kartografii")))
          << s.Attribution.toStdString();
    else if (s.ServerUrl.contains("openstreetmap.org"))
      EXPECT_EQ(s.Attribution, QString::fromUtf8("© OpenStreetMap contributors"));
    else ADD_FAILURE() << "a provider the test does not know";
  }
}

// The geoportal's orthophoto and topographic maps as WMTS in 1992: the
// orthophoto at the level nearest 0.25 m per pixel, 512-pixel tiles.
TEST_F(Shipped, GeoportalWmtsOrthophotoAndTopographicMap) {
  QStringList layers;
  for (const QString& file : Files()) {
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s)) << file.toStdString();
    if (s.Kind().Name != "WMTS") continue;
    SCOPED_TRACE(file.toStdString());
    layers << s.Layer;
    EXPECT_EQ(s.Projection, "EPSG:2180");
    EXPECT_EQ(s.TileMatrixSet, "EPSG:2180");
    EXPECT_EQ(s.TileMatrix, "EPSG:2180:" + QString::number(s.Level));
    EXPECT_EQ(s.BlockSizeX, 512);
    EXPECT_EQ(s.UpperLeftX, 100000);
    EXPECT_EQ(s.UpperLeftY, 850000);
    if (s.Layer == "ORTOFOTOMAPA") {
      EXPECT_NEAR(s.TileSizeX / s.BlockSizeX, 0.25, 0.02);
    }
  }
  layers.sort();
  EXPECT_EQ(layers, (QStringList{"MAPA TOPOGRAFICZNA", "ORTOFOTOMAPA"}));
}

// Every shipped definition caps one walk as its provider allows: the
// geoportal's a whole 10 × 10 km site wherever it lies but not a 20 × 20 km
// harvest, OpenStreetMap (whose policy forbids bulk downloads at its level
// 17) well below the 5,000 tiles other programs allow for it at any level.
TEST_F(Shipped, EachCapsOneWalkToASiteNotAHarvest) {
  for (const QString& file : Files()) {
    SCOPED_TRACE(file.toStdString());
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s));
    ASSERT_GT(s.MaxTiles, 0);
    if (s.ServiceCrs != "1992") {
      EXPECT_LE(s.MaxTiles, 1000);
      continue;
    }
    // Cells of a square of `side` metres placed anywhere.
    const auto cells = [&](double side) {
      const double across = std::ceil(side / s.TileSizeX) + 1, down = std::ceil(side / s.TileSizeY) + 1;
      return across * down;
    };
    EXPECT_LE(cells(10000), s.MaxTiles);
    EXPECT_GT(cells(20000), s.MaxTiles);
  }
}

TEST_F(Shipped, EachPlansARasterOverWarsawFromA1992Drawing) {
  const QString program = test::BinDir() + "/rastrel-cli";
  ASSERT_TRUE(QFileInfo::exists(program));
  for (const QString& file : Files()) {
    SCOPED_TRACE(file.toStdString());
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(shipped_ + file, &s));
    QProcess p;
    // The point is given northing first, 487500 and then 637500, while the output has the easting
    // first. That is why x is compared with 637500 below.
    p.start(program, {"plan", shipped_ + file, "--drawing-crs", "1992", "--point", "487500", "637500", "--catalogue",
                      test::SourceDir() + "/data/Transf/proj.txt", "--folder", test::MakeTempFolder("out")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(lines.size(), 2);  // the header and one raster
    const QStringList f = lines[1].split('\t');
    ASSERT_EQ(f.size(), 15);
    EXPECT_TRUE(f[13].startsWith(s.ServerUrl.section('$', 0, 0))) << f[13].toStdString();
    // The raster lies around the point in the drawing's system.
    const double x = f[6].toDouble(), y = f[7].toDouble();
    EXPECT_NEAR(x, 637500, 1000);
    EXPECT_NEAR(y, 487500, 1000);
  }
}

TEST_F(Shipped, FirstRunWithoutSupportServerCopiesThemIntoTheNewFolder) {
  // The folder of shipped definitions is found from the program's path, so the path is set first
  // and reset at the end.
  SetProgramPathForTesting(test::BinDir() + "/rastrel");
  ASSERT_FALSE(ListFiles(ShippedDefinitionsFolder() + "/*.ini", ListMode::NamesWithExt).isEmpty());
  // Only the temporary folder exists so far. The folders below it are left for the installation to
  // create.
  const QString folder = test::MakeTempFolder("first") + "/Vorn/Rastrel/Services/";
  ASSERT_TRUE(InstallInitialDefinitions(folder, "Polski"));
  QStringList copied = QDir(folder).entryList({"*.ini"}, QDir::Files);
  QStringList expected = Files();
  // Both lists are sorted because only the set of names matters.
  copied.sort();
  expected.sort();
  EXPECT_EQ(copied, expected);
  for (const QString& f : expected)
    EXPECT_EQ(test::ReadFileBytes(folder + f), test::ReadFileBytes(shipped_ + f)) << f.toStdString();

  // A folder that holds definitions is left as it is.
  const QString own = test::MakeTempFolder("own") + "/";
  test::WriteFileBytes(own + "Mine.ini", "[Setup]\r\n");
  // False means that nothing was copied, and the user's single file stays alone.
  EXPECT_FALSE(InstallShippedDefinitions(own));
  EXPECT_EQ(QDir(own).entryList({"*.ini"}, QDir::Files), QStringList({"Mine.ini"}));

  // With a support server configured the first run asks it instead.
  WriteSetting("Setup", "SupportServer", "127.0.0.1:9");
  const QString other = test::MakeTempFolder("other") + "/Services/";
  EXPECT_FALSE(InstallInitialDefinitions(other, "Polski"));
  // The failed request does not fall back on the shipped files and does not even leave an empty
  // folder.
  EXPECT_FALSE(QFileInfo::exists(other));
  SetProgramPathForTesting({});
}

}  // namespace
