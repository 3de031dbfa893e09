/*
 * Checks that a service definition file is read into a complete record or refused as a whole, and
 * that names and folders lead to the right file. Most tests start from the sample WMS or TMS
 * definition, change one value, write the result to a temporary folder and load it. The projection
 * is looked up in a catalogue, so the test catalogue has to be installed before a load can
 * succeed. The last tests cover the choice of the services folder, file names whose extension has
 * another case, and the rules for service names.
 */
#include "services/ServiceDefinition.h"

#include <gtest/gtest.h>

#include <QDir>

#include "base/FileHelpers.h"
#include "base/Messages.h"
#include "tests/services/ServiceTestSupport.h"

using namespace rastrel;

namespace {

class Definition : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTestCatalogue();
    folder_ = test::MakeTempFolder("svc");
  }
  // Returns the path, so a test can write a definition and load it in one expression.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = folder_ + "/" + name + ".ini";
    test::WriteFileBytes(path, bytes);
    return path;
  }
  QString folder_;
};

TEST_F(Definition, TmsTileSizeOfTheWebMercatorPyramidAtLevel17) {
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(Write("osm", test::TmsDefinition()), &s));
  EXPECT_EQ(s.ServiceCrs, "Google Projection");
  // The tile count doubles with each level: one tile at level 0 gives 2^17 = 131072 at level 17.
  EXPECT_EQ(s.LevelTilesX, 131072);
  EXPECT_EQ(s.LevelTilesY, 131072);
  EXPECT_NEAR(s.TileSizeX, 305.748, 0.0005);
  EXPECT_NEAR(s.TileSizeY, 305.748, 0.0005);
  // The width of the whole map, 2 x 20037508.342, is shared among the 131072 tiles of the level.
  EXPECT_DOUBLE_EQ(s.TileSizeX, 40075016.684 / 131072);
  // Kinds are compared by address, because FindServiceKind hands out the same object for the same
  // name.
  EXPECT_EQ(&s.Kind(), FindServiceKind("TMS"));
  EXPECT_TRUE(s.RowsFromTop());
  EXPECT_EQ(s.BlockSizeX, 256);
  EXPECT_EQ(s.ServerUrl, "http://tiles.example/$z/$x/$y.png");
}

TEST_F(Definition, WmsTileSizeIsTheStoredSize) {
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(Write("orto", test::WmsDefinition()), &s));
  EXPECT_EQ(s.ServiceCrs, "1992");
  EXPECT_DOUBLE_EQ(s.TileSizeX, 500);
  EXPECT_DOUBLE_EQ(s.TileSizeY, 500);
  EXPECT_EQ(s.BlockSizeX, 1000);
  EXPECT_EQ(&s.Kind(), FindServiceKind("WMS"));
  // The query keeps its "&" and "=" as written; the origin keys are absent.
  EXPECT_EQ(s.ServerUrlParams, "SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=orto");
  // Keys missing from the file read as zero, and without YOrigin the rows do not count from the
  // top.
  EXPECT_EQ(s.UpperLeftX, 0);
  EXPECT_FALSE(s.RowsFromTop());
}

TEST_F(Definition, KindAndOriginAreComparedExactly) {
  TMapService s;
  // No Service_name: a TMS definition.
  QByteArray tms = test::TmsDefinition();
  tms.replace("Service_name=TMS\r\n", "");
  ASSERT_TRUE(ReadServiceDefinition(Write("nokind", tms), &s));
  EXPECT_EQ(&s.Kind(), FindServiceKind("TMS"));
  EXPECT_NEAR(s.TileSizeX, 305.748, 0.0005);

  // "wms" in lower case: sizes from SizeX/SizeY but not a WMS service.
  QByteArray wms = test::WmsDefinition();
  wms.replace("Service_name=WMS", "Service_name=wms");
  ASSERT_TRUE(ReadServiceDefinition(Write("lower", wms), &s));
  EXPECT_NE(&s.Kind(), FindServiceKind("WMS"));
  EXPECT_NE(&s.Kind(), FindServiceKind("TMS"));
  EXPECT_DOUBLE_EQ(s.TileSizeX, 500);

  QByteArray top = test::TmsDefinition();
  top.replace("YOrigin=top", "YOrigin=Top");
  ASSERT_TRUE(ReadServiceDefinition(Write("Top", top), &s));
  // Only the exact "top" counts here. The property dialog is more lenient when it loads a file,
  // but it writes the value in lower case.
  EXPECT_FALSE(s.RowsFromTop());
}

TEST_F(Definition, SizesReadWithPointOrCommaAndWholeNumbersInHex) {
  // Both decimal signs must give the same number, whichever way the file was written.
  for (const char* size : {"1000.5", "1000,5"}) {
    QByteArray wms = test::WmsDefinition();
    wms.replace("SizeX=500,000", QByteArray("SizeX=") + size);
    // Whole numbers may be given in hex: 0x100 is 256.
    wms.replace("BlockSizeX=1000", "BlockSizeX=0x100");
    TMapService s;
    ASSERT_TRUE(ReadServiceDefinition(Write("size", wms), &s)) << size;
    EXPECT_DOUBLE_EQ(s.TileSizeX, 1000.5) << size;
    EXPECT_EQ(s.BlockSizeX, 256);
  }
}

TEST_F(Definition, KeysAndSectionIgnoreCaseUnknownKeysAndGarbageLinesAreHarmless) {
  const QByteArray odd =
      "garbage without equals\r\n[SETUP]\r\nservice_NAME=WMS\r\nprojection=EPSG:2180\r\nsizex=250\r\n"
      "SIZEY=125\r\nblocksizex=256\r\nBLOCKSIZEY=256\r\nSomethingNew=1\r\n=\r\n[Other]\r\nSizeX=9\r\n";
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(Write("odd", odd), &s));
  EXPECT_DOUBLE_EQ(s.TileSizeX, 250);
  EXPECT_DOUBLE_EQ(s.TileSizeY, 125);
}

// One change to the sample WMS definition. The name serves as the file name and as the end of the
// test's name, so it may hold only letters, digits and underscores. If the text in "from" does not
// occur in the sample, nothing is changed and the load succeeds, which fails the test.
struct BadCase {
  const char* name;
  const char* from;
  const char* to;
};

class BadDefinition : public Definition, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDefinition, FailsAndLeavesTheRecordUntouched) {
  const BadCase& c = GetParam();
  QByteArray wms = test::WmsDefinition();
  wms.replace(c.from, c.to);
  TMapService s;
  // These values show whether a failed load wrote anything. A caller can keep using its previous
  // record after a failure.
  s.ServerUrl = "previous";
  s.TileSizeX = 42;
  EXPECT_FALSE(ReadServiceDefinition(Write(c.name, wms), &s));
  EXPECT_EQ(s.ServerUrl, "previous");
  EXPECT_EQ(s.TileSizeX, 42);
}

// The projection must be "EPSG:" in capitals with a code the catalogue knows. Sizes and pixel
// counts must be above zero, and text or a missing key is refused in the same way as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDefinition,
    ::testing::Values(BadCase{"lowerPrefix", "Projection=EPSG:2180", "Projection=epsg:2180"},
                      BadCase{"barecode", "Projection=EPSG:2180", "Projection=2180"},
                      BadCase{"notInCatalogue", "Projection=EPSG:2180", "Projection=EPSG:4326"},
                      BadCase{"noProjection", "Projection=EPSG:2180\r\n", ""},
                      BadCase{"zeroSize", "SizeX=500,000", "SizeX=0"},
                      BadCase{"textSize", "SizeY=500,000", "SizeY=abc"},
                      BadCase{"negativeSize", "SizeY=500,000", "SizeY=-500"},
                      // A tile of no pixels: the single raster would be 0 or -1000 pixels wide.
                      BadCase{"zeroBlock", "BlockSizeX=1000", "BlockSizeX=0"},
                      BadCase{"negativeBlock", "BlockSizeY=1000", "BlockSizeY=-1000"},
                      BadCase{"missingBlock", "BlockSizeX=1000\r\n", ""},
                      BadCase{"textBlock", "BlockSizeY=1000", "BlockSizeY=big"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Definition, TmsWithoutTileCountFails) {
  QByteArray tms = test::TmsDefinition();
  // The tile size is the extent divided by the tile count, so a count of zero has no usable
  // result.
  tms.replace("TileCountY=1", "TileCountY=0");
  TMapService s;
  EXPECT_FALSE(ReadServiceDefinition(Write("nocount", tms), &s));
  // Starts again from the sample, so that the count in X is the only fault in the second file.
  tms = test::TmsDefinition();
  tms.replace("TileCountX=1", "TileCountX=x");  // not a whole number: 0
  EXPECT_FALSE(ReadServiceDefinition(Write("textcount", tms), &s));
}

TEST_F(Definition, MissingFileReadsAsDefaultsAndFails) {
  TMapService s;
  EXPECT_FALSE(ReadServiceDefinition(folder_ + "/none.ini", &s));
  // TMS is also the kind a definition without Service_name gets.
  EXPECT_EQ(s.ServiceName, "TMS");
}

TEST_F(Definition, LevelZeroDoesNotDouble) {
  QByteArray tms = test::TmsDefinition();
  tms.replace("Level=17", "Level=0");
  tms.replace("TileCountX=1", "TileCountX=2");
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(Write("l0", tms), &s));
  // The count in the file applies to level 0 and is used unchanged there: 2 x 2^0 = 2, each tile
  // being half of 40075016.684 wide.
  EXPECT_EQ(s.LevelTilesX, 2);
  EXPECT_EQ(s.LevelTilesY, 1);
  EXPECT_NEAR(s.TileSizeX, 20037508.342, 1e-6);
}

// A level no tile server has (a negative one built "/-5/0/0.png") or a
// block size below one pixel fails the load as a whole; the deepest level
// still loads.
TEST_F(Definition, TmsLevelOutsideTheServersRangeOrEmptyBlockFails) {
  // Levels 0 to 30 are accepted. The values cover both sides of that range and a hex number far
  // beyond it.
  for (const char* bad : {"Level=-5", "Level=-1", "Level=31", "Level=0x7fffffff", "BlockSizeX=0", "BlockSizeY=-256"}) {
    QByteArray tms = test::TmsDefinition();
    // The key is cut out with its equals sign, "Level=" from "Level=-5", to find the line to
    // change.
    const QByteArray key = QByteArray(bad).left(QByteArray(bad).indexOf('=') + 1);
    const qsizetype at = tms.indexOf(key);
    ASSERT_GE(at, 0) << bad;
    // Replaces the line up to its carriage return, so the line end stays and the next key is still
    // read.
    tms.replace(at, tms.indexOf('\r', at) - at, bad);
    TMapService s;
    s.ServerUrl = "previous";
    EXPECT_FALSE(ReadServiceDefinition(Write("bad", tms), &s)) << bad;
    EXPECT_EQ(s.ServerUrl, "previous");
  }
  QByteArray deepest = test::TmsDefinition();
  deepest.replace("Level=17", "Level=30");
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(Write("deep", deepest), &s));
  // 2^30, the largest count a sample with one tile at level 0 can reach.
  EXPECT_EQ(s.LevelTilesX, 1073741824.0);
}

class ServicesFolderChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir_ = test::MakeTempFolder("prog");
    // The program path decides where SvrCfg is looked for. It is shared by the whole process, so
    // TearDown sets it back.
    SetProgramPathForTesting(programDir_ + "/rastrel");
  }
  void TearDown() override { SetProgramPathForTesting({}); }
  QString programDir_;
};

TEST_F(ServicesFolderChoice, SvrCfgBesideTheProgramWinsOverThePerUserFolder) {
  const QString perUser = SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Rastrel/Services/";
  EXPECT_EQ(FindServicesFolder(), perUser);
  // The folder is empty, so its mere presence makes it win.
  QDir().mkpath(programDir_ + "/SvrCfg");
  EXPECT_EQ(FindServicesFolder(), programDir_ + "/SvrCfg/");
  EXPECT_EQ(ServiceDefinitionPath(FindServicesFolder(), "orto"), programDir_ + "/SvrCfg/orto.ini");
}

// The list search finds "X.INI" as "X"; loading it must open the real file.
TEST(ServiceDefinitionPathTest, ExtensionInAnyCaseLoadsByTheRealFileName) {
  test::InstallTestCatalogue();
  const QString folder = test::MakeTempFolder("svc") + "/";
  test::WriteFileBytes(folder + "Upper.INI", test::WmsDefinition());
  test::WriteFileBytes(folder + "Mixed.Ini", test::TmsDefinition());
  const QStringList listed = ListFiles(folder + "*.ini", ListMode::NamesWithoutExt);
  EXPECT_TRUE(listed.contains("Upper"));
  // The extension is returned as it is on disk, since a path ending in ".ini" would not open this
  // file where the file system respects case.
  EXPECT_EQ(ServiceDefinitionPath(folder, "Upper"), folder + "Upper.INI");
  EXPECT_EQ(ServiceDefinitionPath(folder, "Mixed"), folder + "Mixed.Ini");
  TMapService s;
  EXPECT_TRUE(ReadServiceDefinition(ServiceDefinitionPath(folder, "Upper"), &s));
  EXPECT_EQ(s.ServiceName, "WMS");
  // A name that differs in more than the extension's case is another file.
  EXPECT_EQ(ServiceDefinitionPath(folder, "upper"), folder + "upper.ini");
  // With no matching file the result is the plain ".ini" path; reading a path without a file
  // fails, as tested above.
  EXPECT_EQ(ServiceDefinitionPath(folder, "None"), folder + "None.ini");
}

TEST(ServiceName, OnlyPlainFileNames) {
  EXPECT_TRUE(IsValidServiceName("Ortofotomapa 2023"));
  // Two dots inside a name are harmless. Only "." and ".." as the whole name, or a slash or
  // backslash, could lead out of the folder.
  EXPECT_TRUE(IsValidServiceName("a..b"));
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(IsValidServiceName(bad)) << bad;
}

}  // namespace
