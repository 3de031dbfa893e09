// rastrel-cli wizard against MapServer and MapProxy on loopback: the
// definition it prints loads, and a tile fetched with it shows the test
// pattern's colour at the place asked for.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>

#include <proj.h>

#include "acquisition/RequestUrl.h"
#include "acquisition/TileGrid.h"
#include "crs/Catalogue.h"
#include "platform/Codepage.h"
#include "platform/UrlDownload.h"
#include "services/ServiceDefinition.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// A point of the test pattern in EPSG:2180, 50 m away from its lines, and
// its colour there: R from the easting, G from the northing.
constexpr double kEast = 640250, kNorth = 490250;
constexpr int kRed = 30 + (640250 - 630000) / 100, kGreen = 30 + (490250 - 480000) / 100;

struct CliRun {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

QString Catalogue() { return test::SourceDir() + QStringLiteral("/data/Transf/proj.txt"); }

CliRun Wizard(const QStringList& args) {
  QProcess p;
  p.start(test::BinDir() + QStringLiteral("/rastrel-cli"),
          QStringList{QStringLiteral("wizard")} + args + QStringList{QStringLiteral("--catalogue"), Catalogue()});
  EXPECT_TRUE(p.waitForFinished(120000));
  return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

// The point in the service's system, easting (or longitude) first.
void PointIn(const QString& crs, double* x, double* y) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:2180", crs.toLatin1().constData(), nullptr);
  PJ* p = proj_normalize_for_visualization(ctx, raw);
  const PJ_COORD c = proj_trans(p, PJ_FWD, proj_coord(kEast, kNorth, 0, 0));
  *x = c.xy.x;
  *y = c.xy.y;
  proj_destroy(p);
  proj_destroy(raw);
  proj_context_destroy(ctx);
}

struct ServerCase {
  const char* name;
  const char* peer;      // key of peers.env
  const char* query;     // appended to the peer's address
  bool version111;       // "Wersja 1.1.1" ticked
  const char* crs;
  const char* version;   // what the server answers
};

class WizardCommandPeers : public ::testing::TestWithParam<ServerCase> {};

TEST_P(WizardCommandPeers, DefinitionFetchesThePattern) {
  const ServerCase& c = GetParam();
  const QString server = test::PeerValue(QString::fromLatin1(c.peer));
  if (server.isEmpty()) GTEST_SKIP() << "map servers are not running";
  QStringList args{server + QString::fromLatin1(c.query), QStringLiteral("--layers"), QStringLiteral("pattern"),
                   QStringLiteral("--crs"), QString::fromLatin1(c.crs)};
  if (!c.version111) args << QStringLiteral("--no-version-111");
  const CliRun run = Wizard(args);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  // The bytes the property dialog writes: CR LF, keys in its order.
  ASSERT_TRUE(run.out.endsWith("\r\n"));
  const QStringList lines = FromAnsi(run.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QStringList keys;
  for (const QString& line : lines) keys << line.section(u'=', 0, 0);
  EXPECT_EQ(keys, (QStringList{"[setup]", "Service_name", "ServerUrl", "ServerUrlParams", "LicenseUrl", "Projection",
                               "SizeX", "SizeY", "BlockSizeX", "BlockSizeY", "Extension", "FileNameTemplate"}));
  const QString params = lines[3].section(u'=', 1);
  const QString version = QString::fromLatin1(c.version);
  EXPECT_TRUE(params.startsWith(QStringLiteral("service=WMS&request=GetMap&version=") + version +
                                (version == u"1.1.1" ? QStringLiteral("&SRS=") : QStringLiteral("&CRS=")) +
                                QString::fromLatin1(c.crs) + QStringLiteral("&layers=pattern&format=image/png&styles=")))
      << params.toStdString();
  // The capabilities request is no part of the stored address.
  EXPECT_FALSE(lines[2].contains(QStringLiteral("GetCapabilities"), Qt::CaseInsensitive)) << lines[2].toStdString();
  EXPECT_EQ(lines[10], "Extension=png");

  // It loads as a definition, and its tile over the point shows the pattern there.
  const QString path = test::MakeTempFolder(QStringLiteral("wizard")) + QStringLiteral("/service.ini");
  test::WriteFileBytes(path, run.out);
  ASSERT_TRUE(UseCatalogueFile(Catalogue()));
  TMapService service;
  ASSERT_TRUE(ReadServiceDefinition(path, &service));
  double x = 0, y = 0;
  PointIn(QString::fromLatin1(c.crs), &x, &y);
  TTileIndex cell;
  ASSERT_TRUE(TileOfMapPoint(service, x, y, &cell));
  const TRasterRequest r = TileBounds(service, cell.Column, cell.Row);
  // The tile's place is what is checked: a small image of it will do (a
  // reprojected 2048-pixel image takes MapProxy a minute on a busy machine).
  const int size = std::min(service.BlockSizeX, 256);
  const QString url = EncodeRequestUrl(BuildRequestUrl(service, r, size, size));
  const DownloadResult d = DownloadToCacheFile(url);
  ASSERT_TRUE(d.ok) << d.error.toStdString() << " " << url.toStdString();
  QImage image;
  ASSERT_TRUE(image.load(d.cacheFile)) << url.toStdString();
  DeleteUrlCacheEntry(url);
  ASSERT_EQ(image.width(), size);
  const int col = int((x - r.MinX) / r.W * size), row = int((r.MinY + r.H - y) / r.H * size);
  const QRgb rgb = image.pixel(col, row);
  EXPECT_NEAR(qRed(rgb), kRed, 1) << url.toStdString();
  EXPECT_NEAR(qGreen(rgb), kGreen, 1) << url.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WizardCommandPeers,
    ::testing::Values(ServerCase{"MapServer111", "WMS_MAPSERVER_CGI", "", true, "EPSG:2180", "1.1.1"},
                      ServerCase{"MapServer130", "WMS_MAPSERVER_CGI", "", false, "EPSG:2180", "1.3.0"},
                      ServerCase{"MapServer130Degrees", "WMS_MAPSERVER_FCGI", "?", false, "EPSG:4326", "1.3.0"},
                      ServerCase{"MapProxy111", "WMS_MAPPROXY", "", true, "EPSG:2180", "1.1.1"},
                      // The typed request names 1.3.0 first: MapProxy obeys the first of two versions.
                      ServerCase{"MapProxy130", "WMS_MAPPROXY", "?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
                                 true, "EPSG:2180", "1.3.0"},
                      ServerCase{"MapProxy130Degrees", "WMS_MAPPROXY", "", false, "EPSG:4326", "1.3.0"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

TEST(WizardCommandPeersFaults, WizardThatWouldNotCompleteExitsWithItsMessage) {
  const QString support = test::PeerValue(QStringLiteral("SUPPORT_URL"));
  const QString mapserver = test::PeerValue(QStringLiteral("WMS_MAPSERVER_CGI"));
  if (support.isEmpty()) GTEST_SKIP() << "map servers are not running";
  struct Case {
    QStringList args;
    QString message;
  } cases[] = {
      {{support + "/fault/status-500"}, "Nie mogę połączyć się z serwisem.\nSerwer odpowiedział: HTTP 500"},
      {{support + "/fault/reset"}, "Nie mogę połączyć się z serwisem.\npołączenie z serwerem nie powiodło się"},
      {{support + "/fault/status-500+endlessbody"}, "Nie mogę połączyć się z serwisem.\nSerwer odpowiedział: HTTP 500"},
      {{support + "/fault/status-302+endlessbody"},
       "Nie mogę połączyć się z serwisem.\nodpowiedź serwera przekracza dozwoloną wielkość"},
      {{support + "/fault/truncate-5"}, "Nie mogę połączyć się z serwisem.\nodpowiedź serwera urwała się przed końcem"},
      {{support + "/fault/bigheader-200"},
       "Nie mogę połączyć się z serwisem.\nserwer przysłał wiersz nagłówka dłuższy niż dopuszczalny"},
      {{"http://127.0.0.1:9/wms"},
       "Nie mogę połączyć się z serwisem.\nserwer odmówił połączenia: 127.0.0.1\nSprawdź połączenie z siecią"},
      {{support + "/fault/html"}, "Wystąpił błąd podczas odczytu danych serwisu.\nOdpowiedź serwera:\n<!DOCTYPE html>"},
      {{support + "/fault/ogcexc"}, "Odpowiedź serwera:\n"},
      {{support + "/fault/empty"}, "Odpowiedź serwera:"},
      {{mapserver, "--layers", "nosuchlayer"}, "no layer named \"nosuchlayer\""},
      {{mapserver, "--crs", "EPSG:9999"}, "coordinate system \"EPSG:9999\" is not offered"},
      {{mapserver, "--format", "image/webp"}, "format \"image/webp\" is not offered"},
  };
  for (const Case& c : cases) {
    const CliRun run = Wizard(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
  }
}

TEST(WizardCommandPeersChoices, SeveralLayersStylesFormatAndBackground) {
  // The grid layer's first style is "red"; the others have none.
  const QString mapserver = test::PeerValue(QStringLiteral("WMS_MAPSERVER_CGI"));
  if (mapserver.isEmpty()) GTEST_SKIP() << "map servers are not running";
  const CliRun many = Wizard({mapserver, "--layers", "poland,pattern,grid", "--format", "image/jpeg", "--bgcolor", "FF8000"});
  ASSERT_EQ(many.exitCode, 0) << many.err.toStdString();
  EXPECT_TRUE(many.out.contains("layers=poland,pattern,grid&format=image/jpeg&styles=,,red&BGCOLOR=0xFF8000\r\n"))
      << many.out.toStdString();
  EXPECT_TRUE(many.out.contains("Extension=jpg\r\n"));
}

// Two reads of the same capabilities at once (two wizards, or the window
// and the command line) each get their own partial file: both succeed.
TEST(WizardCommandPeersFaults, TwoReadsOfTheSameAddressAtOnceBothSucceed) {
  const QString support = test::PeerValue(QStringLiteral("SUPPORT_URL"));
  if (support.isEmpty()) GTEST_SKIP() << "map servers are not running";
  const QString address = support + QStringLiteral("/via/ms/slow-1000/cgi-bin/mapserv");
  const QStringList args{QStringLiteral("wizard"),      address,
                         QStringLiteral("--layers"),    QStringLiteral("pattern"),
                         QStringLiteral("--catalogue"), Catalogue()};
  QProcess first, second;
  first.start(test::BinDir() + QStringLiteral("/rastrel-cli"), args);
  second.start(test::BinDir() + QStringLiteral("/rastrel-cli"), args);
  ASSERT_TRUE(first.waitForFinished(120000));
  ASSERT_TRUE(second.waitForFinished(120000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace rastrel
