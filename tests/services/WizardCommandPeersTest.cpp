// rastrel-cli wizard against MapServer and MapProxy on loopback: the
// definition it prints loads, and a tile fetched with it shows the test
// pattern's colour at the place asked for.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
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
  // The program's messages as a Polish user gets them.
  QProcessEnvironment polish = QProcessEnvironment::systemEnvironment();
  polish.remove(QStringLiteral("LC_ALL"));
  polish.remove(QStringLiteral("LC_MESSAGES"));
  polish.insert(QStringLiteral("LANG"), QStringLiteral("pl_PL.UTF-8"));
  p.setProcessEnvironment(polish);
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
      {{mapserver, "--layers", "nosuchlayer"}, "serwer nie ma warstwy o nazwie \"nosuchlayer\""},
      {{mapserver, "--crs", "EPSG:9999"}, "układ współrzędnych \"EPSG:9999\" nie jest oferowany"},
      {{mapserver, "--format", "image/webp"}, "format \"image/webp\" nie jest oferowany"},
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

QString KeyOf(const QByteArray& definition, const QString& key) {
  for (const QString& line : FromAnsi(definition).split(QStringLiteral("\r\n")))
    if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
  return QStringLiteral("<none>");
}

// A proxy front in front of MapServer that leaves the capabilities as
// MapServer wrote them: GetMap goes where they say, unless the typed
// address is asked for. A pasted GetCapabilities address keeps none of
// its request parameters, and a drawing in 1992 gets EPSG:2180.
TEST(WizardCommandPeersAddresses, AdvertisedAddressPastedAddressAndTheDrawingsSystem) {
  const QString support = test::PeerValue(QStringLiteral("SUPPORT_URL"));
  const QString mapserver = test::PeerValue(QStringLiteral("WMS_MAPSERVER_CGI"));
  if (support.isEmpty() || mapserver.isEmpty()) GTEST_SKIP() << "map servers are not running";
  const QString front = support + QStringLiteral("/via/ms/norewrite/cgi-bin/mapserv");
  const CliRun advertised = Wizard({front, "--layers", "pattern"});
  ASSERT_EQ(advertised.exitCode, 0) << advertised.err.toStdString();
  const QString host = mapserver.section(u'/', 0, 2);  // http://127.0.0.1:PORT
  EXPECT_TRUE(KeyOf(advertised.out, "ServerUrl").startsWith(host + "/cgi-bin/mapserv"))
      << KeyOf(advertised.out, "ServerUrl").toStdString();
  const CliRun typed = Wizard({front, "--layers", "pattern", "--use-typed-address"});
  ASSERT_EQ(typed.exitCode, 0) << typed.err.toStdString();
  EXPECT_EQ(KeyOf(typed.out, "ServerUrl"), front);

  const CliRun pasted =
      Wizard({mapserver + "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities", "--layers", "pattern",
              "--use-typed-address", "--drawing-crs", "1992"});
  ASSERT_EQ(pasted.exitCode, 0) << pasted.err.toStdString();
  EXPECT_EQ(KeyOf(pasted.out, "ServerUrl"), mapserver + u'?');
  EXPECT_EQ(KeyOf(pasted.out, "Projection"), "EPSG:2180");
  EXPECT_EQ(KeyOf(pasted.out, "ServerUrlParams").count(QStringLiteral("version="), Qt::CaseInsensitive), 1);
}

// A layer MapServer draws only between 1:500 and 1:25 000: the proposed
// tiles, fetched at their full size, show the pattern (MapServer measures
// scales at 72 dpi, finer than the 0.28 mm pixel of the scale hints).
TEST(WizardCommandPeersAddresses, ScaleHintsGiveTilesTheServerDraws) {
  const QString mapserver = test::PeerValue(QStringLiteral("WMS_MAPSERVER_CGI"));
  if (mapserver.isEmpty()) GTEST_SKIP() << "map servers are not running";
  for (const bool version111 : {true, false}) {
    SCOPED_TRACE(version111 ? "1.1.1" : "1.3.0");
    QStringList args{mapserver, "--layers", "pattern_scaled", "--crs", "EPSG:2180"};
    if (!version111) args << "--no-version-111";
    const CliRun run = Wizard(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = test::MakeTempFolder(QStringLiteral("scaled")) + QStringLiteral("/service.ini");
    test::WriteFileBytes(path, run.out);
    ASSERT_TRUE(UseCatalogueFile(Catalogue()));
    TMapService service;
    ASSERT_TRUE(ReadServiceDefinition(path, &service));
    // Finer than the 1000 m tiles proposed before, coarser than the layer's finest.
    const double pixel = service.SizeX / service.BlockSizeX;
    EXPECT_LT(service.SizeX, 1000) << KeyOf(run.out, "SizeX").toStdString();
    EXPECT_GT(pixel, 500 * 0.0254 / 72) << pixel;
    // Inside the pattern's cell of the point, off the tiles' corners.
    const double east = kEast + 13, north = kNorth + 17;
    TTileIndex cell;
    ASSERT_TRUE(TileOfMapPoint(service, east, north, &cell));
    const TRasterRequest r = TileBounds(service, cell.Column, cell.Row);
    const QString url = EncodeRequestUrl(BuildRequestUrl(service, r, service.BlockSizeX, service.BlockSizeY));
    const DownloadResult d = DownloadToCacheFile(url);
    ASSERT_TRUE(d.ok) << d.error.toStdString() << " " << url.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(d.cacheFile)) << url.toStdString();
    DeleteUrlCacheEntry(url);
    const int col = int((east - r.MinX) / r.W * image.width());
    const int row = int((r.MinY + r.H - north) / r.H * image.height());
    const QRgb rgb = image.pixel(col, row);
    EXPECT_NEAR(qRed(rgb), kRed, 1) << url.toStdString();
    EXPECT_NEAR(qGreen(rgb), kGreen, 1) << url.toStdString();
  }
}

// MapProxy's RESTful WMTS document: the drawing's set, a level near
// 0.25 m/px and REST.
TEST(WizardCommandPeersAddresses, WmtsOfMapProxyForADrawingIn1992) {
  const QString wmts = test::PeerValue(QStringLiteral("WMTS_MAPPROXY"));
  if (wmts.isEmpty()) GTEST_SKIP() << "map servers are not running";
  const CliRun run = Wizard({wmts, "--layers", "pattern", "--drawing-crs", "1992"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(KeyOf(run.out, "Projection"), "EPSG:2180");
  EXPECT_EQ(KeyOf(run.out, "RequestEncoding"), "REST");
  const double pixel = KeyOf(run.out, "ScaleDenominator").toDouble() * 0.00028;
  EXPECT_GT(pixel, 0.25 / 1.5) << pixel;
  EXPECT_LT(pixel, 0.25 * 1.5) << pixel;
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
