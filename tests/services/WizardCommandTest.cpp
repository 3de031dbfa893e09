// rastrel-cli wizard on hand-made capabilities files served on loopback,
// so the printed bytes and the refusals are checked without map servers.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "platform/Codepage.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/services/WizardFixtures.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

struct CliRun {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

CliRun Wizard(const QStringList& args) {
  QProcess p;
  p.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
          QStringList{QStringLiteral("wizard"), QStringLiteral("--catalogue"),
                      test::SourceDir() + QStringLiteral("/data/Transf/proj.txt")} +
              args);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

// The served folder and its server, shared by the tests of this file.
struct Served {
  QString folder = test::MakeTempFolder(QStringLiteral("served"));
  test::LoopbackHttpServer server{folder};
  int count = 0;
};

Served& Server() {
  static Served s;
  return s;
}

// The address of a new file holding `doc` (the query the wizard appends
// is ignored by the file server).
QString CapsFile(const QByteArray& doc) {
  Served& s = Server();
  const QString name = QStringLiteral("caps%1.xml").arg(++s.count);
  test::WriteFileBytes(s.folder + u'/' + name, doc);
  return QStringLiteral("http://") + s.server.Host() + u'/' + name;
}

class WizardCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Server().server.Host().isEmpty()) GTEST_SKIP() << "no loopback HTTP server (python3 missing)";
  }
};

TEST_F(WizardCommand, PrintsTheDefinitionInTheAnsiCodePageWithCrLf) {
  const QString url = CapsFile(
      test::CapsDoc("<MaxWidth>800</MaxWidth><MaxHeight>600</MaxHeight>",
                    "<Layer><Name>orto</Name><Title>Zdjęcia</Title><SRS>EPSG:2180</SRS>"
                    "<MinScaleDenominator>1000</MinScaleDenominator></Layer>")
          .replace("<Title>Serwis</Title>", "<Title>Ortofotomapa</Title>"));
  const CliRun run = Wizard({url});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QByteArray expected = ToAnsi(
      QStringLiteral("[setup]\r\nService_name=WMS\r\nServerUrl=%1\r\n"
                     "ServerUrlParams=service=WMS&request=GetMap&version=1.1.1&SRS=EPSG:2180&layers=orto&"
                     "format=image/png&styles=\r\nLicenseUrl=\r\nProjection=EPSG:2180\r\nSizeX=1000,000\r\n"
                     "SizeY=1000,000\r\nBlockSizeX=512\r\nBlockSizeY=512\r\nExtension=png\r\n"
                     "FileNameTemplate=O-Z_$wy_$wx_$wy2_$wx2\r\n")
          .arg(url));
  EXPECT_EQ(run.out, expected);
}

TEST_F(WizardCommand, ChoicesAndRefusals) {
  const QString url = CapsFile(test::CapsDoc(
      "<LayerLimit>2</LayerLimit>",
      "<Layer><Title>Root</Title><SRS>EPSG:2180 EPSG:4326</SRS>"
      "<Layer><Name>a</Name><Title>A</Title></Layer><Layer><Name>b</Name><Title>B</Title></Layer>"
      "<Layer><Name>c</Name><Title>C</Title></Layer><Layer><Title>nameless</Title></Layer></Layer>"));
  const CliRun two = Wizard({url, "--layers", "b,c", "--crs", "EPSG:4326", "--format", "image/jpeg", "--bgcolor", "00ff00"});
  ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();
  EXPECT_TRUE(two.out.contains("SRS=EPSG:4326&layers=b,c&format=image/jpeg&styles=,&BGCOLOR=0x00FF00\r\n"))
      << two.out.toStdString();
  EXPECT_TRUE(two.out.contains("SizeX=0,010\r\n"));
  EXPECT_TRUE(two.out.contains("Extension=jpg\r\n"));

  struct Case {
    QStringList args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{url, "--layers", "a,b,c"}, 1, "OK does nothing: more layers are ticked than the server's LayerLimit allows"},
      {{url, "--layers", "a", "--bgcolor", "red"}, 2, "--bgcolor needs six hexadecimal digits"},
      {{url, "--layers"}, 2, "--layers needs a value"},
      {{url, "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{}, 2, "no address given"},
      {{CapsFile(test::CapsDoc("", "<Layer><Title>A</Title><SRS>EPSG:2180</SRS></Layer>"))},
       1,
       "OK does nothing: no named layer is ticked"},
      {{CapsFile(test::CapsDoc("", "<Layer><Name>a</Name><SRS>CRS:84</SRS></Layer>"))},
       1,
       "OK does nothing: the ticked layers offer no coordinate system of the catalogue"},
      {{CapsFile("not xml at all")}, 1, "Odpowiedź serwera:\nnot xml at all"},
      {{QStringLiteral("http://") + Server().server.Host() + QStringLiteral("/missing.xml")},
       1,
       "Nie mogę połączyć się z serwisem."},
      {{"file:///etc/hostname"}, 1, "Nie mogę połączyć się z serwisem.\npołączenie z serwerem nie powiodło się"},
  };
  for (const Case& c : cases) {
    const CliRun run = Wizard(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
  }
}

// Line breaks from the server: in titles they become spaces and the
// definition keeps every key; in the name of the layer to request they
// are refused with a message naming the layer, and nothing is printed.
TEST_F(WizardCommand, LineBreaksInTitlesBecomeSpacesAndInLayerNamesAreRefused) {
  const CliRun titled = Wizard({CapsFile(
      test::CapsDoc("", "<Layer><Name>orto</Name><Title>Zdj&#13;&#10;&#x9;cia</Title><SRS>EPSG:2180</SRS></Layer>")
          .replace("<Title>Serwis</Title>", "<Title>Orto&#13;&#10;Fotomapa</Title>"))});
  ASSERT_EQ(titled.exitCode, 0) << titled.err.toStdString();
  const QStringList lines = FromAnsi(titled.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QStringList keys;
  for (const QString& line : lines) keys << line.section(u'=', 0, 0);
  EXPECT_EQ(keys, (QStringList{"[setup]", "Service_name", "ServerUrl", "ServerUrlParams", "LicenseUrl", "Projection",
                               "SizeX", "SizeY", "BlockSizeX", "BlockSizeY", "Extension", "FileNameTemplate"}));
  EXPECT_EQ(titled.out.count('\n'), titled.out.count("\r\n"));

  const CliRun named = Wizard({CapsFile(
      test::CapsDoc("", "<Layer><Name>or&#13;&#10;to</Name><Title>Zdjecia</Title><SRS>EPSG:2180</SRS></Layer>"))});
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_TRUE(named.out.isEmpty());
  EXPECT_TRUE(named.err.contains(QStringLiteral("Nazwa warstwy zawiera znak końca wiersza")))
      << named.err.toStdString();
  EXPECT_TRUE(named.err.contains(QStringLiteral("or  to"))) << named.err.toStdString();
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// A WMTS document is recognised by its reply even at an address that does
// not name WMTS; the choices pick the level, and the definition holds the
// matrix whole, keys in the WMTS property dialog's order.
TEST_F(WizardCommand, WmtsCapabilitiesGiveAWmtsDefinition) {
  const QString url = CapsFile(
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml")));
  const CliRun finest = Wizard({url, "--layers", "ORTOFOTOMAPA"});
  ASSERT_EQ(finest.exitCode, 0) << finest.err.toStdString();
  EXPECT_TRUE(finest.out.contains("\r\nTileMatrix=EPSG:2180:16\r\n")) << finest.out.toStdString();

  const CliRun run = Wizard({url, "--layers", "ORTOFOTOMAPA", "--matrix-set", "EPSG:2180", "--level", "EPSG:2180:14",
                             "--format", "image/jpeg", "--style", "default"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out,
            "[setup]\r\nService_name=WMTS\r\nServerUrl=http://127.0.0.1:9/wss/service/ORTO/WMTS/StandardResolution?\r\n"
            "RequestEncoding=KVP\r\nLicenseUrl=\r\nProjection=EPSG:2180\r\nLayer=ORTOFOTOMAPA\r\nStyle=default\r\n"
            "Format=image/jpeg\r\nTileMatrixSet=EPSG:2180\r\nTileMatrix=EPSG:2180:14\r\nLevel=14\r\n"
            "ScaleDenominator=944.9423660714286\r\nTopLeftCorner=850000 100000\r\nBlockSizeX=512\r\nBlockSizeY=512\r\n"
            "MatrixWidth=5906\r\nMatrixHeight=5537\r\nDimensions=\r\nExtension=jpg\r\n"
            "FileNameTemplate=OWMTS-O_$z_$x_$y\r\n");

  const CliRun wrong = Wizard({url, "--level", "EPSG:2180:17"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.err.contains("EPSG:2180:16")) << wrong.err.toStdString();  // the choices are listed
  EXPECT_TRUE(wrong.out.isEmpty());

  // A matrix of no tiles: the message, nothing printed.
  QByteArray empty =
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml"));
  empty = QString::fromUtf8(empty)
              .replace(QRegularExpression(QStringLiteral("<MatrixWidth>\\d+</MatrixWidth>")),
                       QStringLiteral("<MatrixWidth>0</MatrixWidth>"))
              .toUtf8();
  const CliRun bad = Wizard({CapsFile(empty), "--level", "EPSG:2180:14"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.contains("0 kafli")) << bad.err.toStdString();
  EXPECT_TRUE(bad.out.isEmpty());
}

}  // namespace
}  // namespace rastrel
