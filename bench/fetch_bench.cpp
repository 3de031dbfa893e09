// The 100 tiles (10 × 10 cells of 200 m, 256 pixels each) of a rectangle
// from MapServer, every request delayed 50 ms by the support server's
// slow-50 fault: `rastrel-cli fetch --jobs 4` against `gdal_translate` of
// the same area at the same pixel size through GDAL's WMS driver with its
// default settings. Both run in this one program; it prints the ratio of
// their times and of ours to the bound of 100 × 50 ms / 4 jobs (goal <= 1.5).
//
// The two do not send the same requests: GDAL's WMS driver asks for its own
// 1024-pixel blocks at the next finer of its resolution levels, two at a
// time, so it covers this area in far fewer requests than our 100 tiles and
// waits out fewer delays. The support server's request log gives the count
// and image sizes each side sent; they are printed with the times. A third
// run tells GDAL to ask for our 100 tiles of 256 pixels over 4 connections,
// the like-for-like comparison (goal: no slower than GDAL, ratio <= 1.0); the
// ratio to GDAL's defaults is printed without a goal.
//
// The same 100 tiles' worth of work is fetched from tile servers too: MapProxy's
// TMS tiles and its WMTS (RESTful) tiles of the 1992 grid at level 12 (250 m
// tiles of 256 pixels), through the same 50 ms delay; for each the ratio to
// the same bound is printed. MapProxy's cache is filled by one run before
// the timed ones.
//
//   bash tests/peers/start.sh      (or PEERS_RUN_DIR=build/peers-run ...)
//   build/bin/fetch_bench          (RASTREL_PEERS_ENV=/tmp/wmspeers/peers.env)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "bench/PrivateBus.h"
#include "bench/RatioReporter.h"
#include "platform/UrlDownload.h"

namespace {

constexpr int kTiles = 100;
constexpr int kJobs = 4;
constexpr double kDelaySeconds = 0.050;

QString g_support;  // support server address
QString g_work;     // scratch folder

QString PeerValue(const QString& key) {
  return rastrel::bench::PeerValue(key, QStringLiteral(RASTREL_PEERS_ENV_DEFAULT));
}

QString SlowServer() { return g_support + QStringLiteral("/via/ms/slow-50/fcgi/mapserv"); }

// The requests one benchmark sent through the slow fault, per iteration.
struct SentRequests {
  int iterations = 0;
  QMap<QString, int> sizes;  // "WIDTHxHEIGHT" -> count
};
QMap<QString, SentRequests> g_sent;

QByteArray SupportGet(const QString& path) {
  const QString file = g_work + QStringLiteral("/support-reply");
  if (!rastrel::DownloadToFile(g_support + path, file).ok) return {};
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clears the support server's request log (it keeps the last 500).
void ForgetRequests() { SupportGet(QStringLiteral("/_reset")); }

void TallyRequests(const QString& name, int iterations) {
  SentRequests sent;
  sent.iterations = iterations;
  for (const QJsonValue& v : QJsonDocument::fromJson(SupportGet(QStringLiteral("/_requests"))).array()) {
    const QString path = v.toObject().value(QStringLiteral("path")).toString();
    if (!path.contains(QStringLiteral("/slow-50/"))) continue;
    QString width, height;
    for (const auto& [key, value] : QUrlQuery(path.section(u'?', 1)).queryItems()) {
      if (key.compare(QStringLiteral("width"), Qt::CaseInsensitive) == 0) width = value;
      if (key.compare(QStringLiteral("height"), Qt::CaseInsensitive) == 0) height = value;
    }
    ++sent.sizes[width.isEmpty() ? QStringLiteral("tile") : width + u'x' + height];
  }
  g_sent[name] = sent;
}

QString Describe(const QString& name) {
  const SentRequests& sent = g_sent[name];
  const double runs = std::max(1, sent.iterations);
  QStringList sizes;
  for (auto it = sent.sizes.cbegin(); it != sent.sizes.cend(); ++it)
    sizes << QStringLiteral("%1 of %2%3")
                 .arg(it.value() / runs, 0, 'g', 4)
                 .arg(it.key(), it.key() == u"tile" ? QString() : QStringLiteral(" px"));
  return sizes.isEmpty() ? QStringLiteral("none seen") : sizes.join(QStringLiteral(" + "));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

bool Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardOutput().constData());
    return false;
  }
  return true;
}

// Cells 3195..3204 × 2445..2454: the rectangle lies inside their outer edges.
void BM_RastrelFetchJobs4(benchmark::State& state) {
  const QString definition = g_work + QStringLiteral("/slow.ini");
  WriteFile(definition,
            QStringLiteral("[Setup]\r\nService_name=WMS\r\nServerUrl=%1\r\nServerUrlParams=SERVICE=WMS&VERSION=1.1.1&"
                           "REQUEST=GetMap&LAYERS=pattern&STYLES=&SRS=EPSG:2180&FORMAT=image/png\r\n"
                           "Projection=EPSG:2180\r\nExtension=png\r\nFileNameTemplate=P_$wy_$wx\r\nSizeX=200\r\n"
                           "SizeY=200\r\nBlockSizeX=256\r\nBlockSizeY=256\r\n")
                .arg(SlowServer())
                .toUtf8());
  const QString catalogue = g_work + QStringLiteral("/systems.txt");
  WriteFile(catalogue,
            "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 "
            "+y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs\"\r\n");
  const QString cli = QStringLiteral(RASTREL_BIN_DIR) + QStringLiteral("/rastrel-cli");
  ForgetRequests();
  int run = 0;
  for (auto _ : state) {
    const QString folder = g_work + QStringLiteral("/rastrel%1").arg(run++);
    if (!Run(cli, {"fetch", definition, "--catalogue", catalogue, "--drawing-crs", "1992", "--rect", "489010",
                   "639010", "490990", "640990", "--folder", folder, "--jobs", QString::number(kJobs)})) {
      state.SkipWithError("rastrel-cli fetch failed");
      return;
    }
    state.PauseTiming();
    const int files = QDir(folder).entryList({"*.png"}, QDir::Files).size();
    QDir(folder).removeRecursively();
    state.ResumeTiming();
    if (files != kTiles) {
      state.SkipWithError("not 100 tiles");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTiles);
  TallyRequests(QStringLiteral("rastrel"), static_cast<int>(state.iterations()));
}

// A tile server's 10 × 10 tiles of MapProxy's 1992 grid at level 12:
// columns 2560..2569, rows 2136..2145 counted from the top. `lines` after
// "[Setup]"; `name` names the requests tallied.
void FetchTileServer(benchmark::State& state, const QString& lines, const QString& name) {
  const QString definition = g_work + u'/' + name + QStringLiteral(".ini");
  WriteFile(definition, (QStringLiteral("[Setup]\r\n") + lines).toUtf8());
  const QString catalogue = g_work + QStringLiteral("/systems.txt");
  WriteFile(catalogue,
            "1992 100000 100000 850000 900000 2180 \"+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 "
            "+y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs\"\r\n");
  const QString cli = QStringLiteral(RASTREL_BIN_DIR) + QStringLiteral("/rastrel-cli");
  const QStringList area{"--drawing-crs", "1992", "--rect", "487510", "640010", "489990", "642490"};
  // MapProxy renders a tile once and serves it from its cache after.
  const QString warm = g_work + u'/' + name + QStringLiteral("-warm");
  if (!Run(cli, QStringList{"fetch", definition, "--catalogue", catalogue} + area +
                    QStringList{"--folder", warm, "--jobs", QString::number(kJobs)})) {
    state.SkipWithError("rastrel-cli fetch failed");
    return;
  }
  QDir(warm).removeRecursively();
  ForgetRequests();
  int run = 0;
  for (auto _ : state) {
    const QString folder = g_work + u'/' + name + QString::number(run++);
    if (!Run(cli, QStringList{"fetch", definition, "--catalogue", catalogue} + area +
                      QStringList{"--folder", folder, "--jobs", QString::number(kJobs)})) {
      state.SkipWithError("rastrel-cli fetch failed");
      return;
    }
    state.PauseTiming();
    const int files = QDir(folder).entryList({"*.png"}, QDir::Files).size();
    QDir(folder).removeRecursively();
    state.ResumeTiming();
    if (files != kTiles) {
      state.SkipWithError("not 100 tiles");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTiles);
  TallyRequests(name, static_cast<int>(state.iterations()));
}

void BM_RastrelFetchTmsJobs4(benchmark::State& state) {
  FetchTileServer(state,
                  QStringLiteral("Service_name=TMS\r\nServerUrl=%1/via/mp/slow-50/tiles/1.0.0/pattern/pl1992_nw/"
                                 "$z/$x/$y.png\r\nProjection=EPSG:2180\r\nExtension=png\r\nFileNameTemplate=T_$z_$x_$y"
                                 "\r\nBlockSizeX=256\r\nBlockSizeY=256\r\nUpperLeftX=0\r\nUpperLeftY=1024000\r\n"
                                 "LowerRightX=1024000\r\nLowerRightY=0\r\nTileCountX=1\r\nTileCountY=1\r\nLevel=12\r\n"
                                 "YOrigin=top\r\n")
                      .arg(g_support),
                  QStringLiteral("tms"));
}

void BM_RastrelFetchWmtsJobs4(benchmark::State& state) {
  FetchTileServer(state,
                  QStringLiteral("Service_name=WMTS\r\nServerUrl=%1/via/mp/slow-50/wmts/pattern/{TileMatrixSet}/"
                                 "{TileMatrix}/{TileCol}/{TileRow}.png\r\nRequestEncoding=REST\r\n"
                                 "Projection=EPSG:2180\r\nLayer=pattern\r\nStyle=default\r\nFormat=image/png\r\n"
                                 "TileMatrixSet=pl1992_nw\r\nTileMatrix=12\r\nLevel=12\r\n"
                                 "ScaleDenominator=3487.7232142857138\r\nTopLeftCorner=1024000 0\r\nBlockSizeX=256\r\n"
                                 "BlockSizeY=256\r\nMatrixWidth=4096\r\nMatrixHeight=4096\r\nExtension=png\r\n"
                                 "FileNameTemplate=W_$z_$x_$y\r\n")
                      .arg(g_support),
                  QStringLiteral("wmts"));
}

// The same box at the same pixel size (2560 × 2560 pixels of 0.78125 m).
// gdal_translate of `args` + an output file at every iteration; the requests
// it sent are tallied under `name`.
void TimeGdalTranslate(benchmark::State& state, const QStringList& args, const QString& name) {
  const QString gdal = QStandardPaths::findExecutable(QStringLiteral("gdal_translate"));
  if (gdal.isEmpty()) {
    state.SkipWithError("gdal_translate is not installed");
    return;
  }
  ForgetRequests();
  int run = 0;
  for (auto _ : state) {
    const QString out = g_work + QStringLiteral("/%1-%2.tif").arg(name).arg(run++);
    // GDAL keeps a cache of downloaded blocks only when asked to: none here.
    if (!Run(gdal, QStringList{"-q", "-of", "GTiff"} + args + QStringList{out})) {
      state.SkipWithError("gdal_translate failed");
      return;
    }
    state.PauseTiming();
    QFile::remove(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTiles);
  TallyRequests(name, static_cast<int>(state.iterations()));
}

void BM_GdalTranslateWms(benchmark::State& state) {
  const QString source = QStringLiteral("WMS:%1?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES=&"
                                        "SRS=EPSG:2180&BBOX=639000,489000,641000,491000&FORMAT=image/png")
                             .arg(SlowServer());
  TimeGdalTranslate(state, {"-outsize", "2560", "2560", source}, QStringLiteral("gdal"));
}

// Like for like: GDAL's WMS driver told to ask for the same 100 blocks of
// 256 pixels over 4 connections, through a service description file.
void BM_GdalTranslateWmsSameTiles(benchmark::State& state) {
  const QString description = g_work + QStringLiteral("/tiles.xml");
  WriteFile(description,
            QStringLiteral("<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>%1?</ServerUrl>"
                           "<SRS>EPSG:2180</SRS><ImageFormat>image/png</ImageFormat><Layers>pattern</Layers>"
                           "<Styles></Styles></Service><DataWindow><UpperLeftX>639000</UpperLeftX>"
                           "<UpperLeftY>491000</UpperLeftY><LowerRightX>641000</LowerRightX>"
                           "<LowerRightY>489000</LowerRightY><SizeX>2560</SizeX><SizeY>2560</SizeY></DataWindow>"
                           "<BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY><BandsCount>3</BandsCount>"
                           "<MaxConnections>%2</MaxConnections></GDAL_WMS>")
                .arg(SlowServer())
                .arg(kJobs)
                .toUtf8());
  TimeGdalTranslate(state, {description}, QStringLiteral("gdal-tiles"));
}

BENCHMARK(BM_RastrelFetchJobs4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalTranslateWms)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalTranslateWmsSameTiles)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RastrelFetchTmsJobs4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RastrelFetchWmtsJobs4)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  g_support = PeerValue(QStringLiteral("SUPPORT_URL"));
  if (g_support.isEmpty()) {
    std::fprintf(stderr, "fetch_bench: the map peers are not running (bash tests/peers/start.sh; "
                         "RASTREL_PEERS_ENV names their peers.env)\n");
    return 1;
  }
  QTemporaryDir work;
  g_work = work.path();
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Speed("BM_RastrelFetchJobs4"), gdal = reporter.Speed("BM_GdalTranslateWms");
  if (ours > 0 && gdal > 0) {
    const double ourSeconds = kTiles / ours, gdalSeconds = kTiles / gdal;
    const double bound = kTiles * kDelaySeconds / kJobs;
    std::printf("\nrastrel-cli fetch --jobs %d: %.3f s; gdal_translate (WMS driver, defaults): %.3f s\n", kJobs,
                ourSeconds, gdalSeconds);
    // Not like for like (GDAL sends fewer, larger requests): shown, no goal.
    std::printf("time ratio rastrel / GDAL (defaults, other requests): %.3f\n", ourSeconds / gdalSeconds);
    std::printf("requests per run: rastrel-cli %s; gdal_translate %s\n", qPrintable(Describe(QStringLiteral("rastrel"))),
                qPrintable(Describe(QStringLiteral("gdal"))));
    std::printf("time ratio rastrel / bound of %d x 50 ms / %d jobs = %.3f s: %.3f (goal <= 1.5)\n", kTiles, kJobs,
                bound, ourSeconds / bound);
    const double same = reporter.Speed("BM_GdalTranslateWmsSameTiles");
    if (same > 0) {
      std::printf("gdal_translate asking for the same 256-pixel tiles over %d connections: %.3f s (%s)\n", kJobs,
                  kTiles / same, qPrintable(Describe(QStringLiteral("gdal-tiles"))));
      std::printf("time ratio rastrel / GDAL with the same tiles (like for like): %.3f (goal <= 1.0)\n",
                  ourSeconds / (kTiles / same));
    }
  }
  // Every kind against the same bound: 100 requests of 50 ms over 4 jobs.
  const double bound = kTiles * kDelaySeconds / kJobs;
  for (const auto& [kind, bench, tally] :
       {std::tuple{"WMS", "BM_RastrelFetchJobs4", "rastrel"}, std::tuple{"TMS", "BM_RastrelFetchTmsJobs4", "tms"},
        std::tuple{"WMTS", "BM_RastrelFetchWmtsJobs4", "wmts"}}) {
    const double speed = reporter.Speed(bench);
    if (speed <= 0) continue;
    std::printf(
        "%s: rastrel-cli fetch --jobs %d of 100 tiles: %.3f s; time ratio to the bound of %.3f s: %.3f "
        "(goal <= 1.5; requests per run: %s)\n",
        kind, kJobs, kTiles / speed, bound, kTiles / speed / bound, qPrintable(Describe(QString::fromLatin1(tally))));
  }
  benchmark::Shutdown();
  return 0;
}
