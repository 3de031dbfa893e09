// The rectangle walk of the program end to end, on the reference host
// (AutoCAD identity, automation): 100 cells of 200 m from MapServer, every
// request delayed 50 ms by the support server's slow-50 fault, each cell
// downloaded and attached. The walk with 4 downloads ahead against the walk
// one cell at a time, and `rastrel-cli fetch --jobs 4` of the same cells
// beside `gdal_translate` asking for the same 100 tiles over 4 connections,
// all in this one run; prints each as a ratio to the bound of
// 100 × 50 ms / 4. Then the time from "Przerwij" (the break marker) to the
// walk's return with 4 slow transfers in flight.
//
//   bash tests/peers/start.sh      (or PEERS_RUN_DIR=build/peers-run ...)
//   build/bin/workflow_bench       (RASTREL_PEERS_ENV=/tmp/wmspeers/peers.env)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "acquisition/FetchRaster.h"
#include "acquisition/Workflows.h"
#include "bench/PrivateBus.h"
#include "bench/Programs.h"
#include "bench/RatioReporter.h"
#include "bench/ReferenceHost.h"
#include "cadlink/Zentrio.h"
#include "crs/Catalogue.h"
#include "placement/RasterAttach.h"
#include "platform/DownloadEngine.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlDownload.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "services/ServiceDefinition.h"

namespace {

using namespace rastrel;
using bench::PngCount;
using bench::RunProgram;
using bench::WriteFile;

constexpr int kCells = 100;
constexpr int kJobs = 4;
constexpr double kDelaySeconds = 0.050;
constexpr int kRunTimeoutMs = 600000;
QString g_work;
QString g_support;
QString g_definition;
QString g_slowDefinition;  // every request held 20 s
// The name under which the started host is reached on the private bus, both for the readiness
// question in main and for queueing input.
const QString kBus = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

QString PeerValue(const QString& key) {
  return rastrel::bench::PeerValue(key, QStringLiteral(RASTREL_PEERS_ENV_DEFAULT));
}

// The fault is a segment of the server's path, so slow-50 and slow-20000 ask the same map server
// for the same layer with a different delay. One cell is 200 × 200 units drawn as a block of 256 ×
// 256 pixels.
QByteArray WmsDefinition(const QString& fault) {
  return "[Setup]\r\nService_name=WMS\r\nServerUrl=" + g_support.toUtf8() + "/via/ms/" + fault.toUtf8() +
         "/fcgi/mapserv\r\n"
         "ServerUrlParams=SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES=&SRS=EPSG:2180"
         "&FORMAT=image/png\r\nProjection=EPSG:2180\r\nExtension=png\r\nFileNameTemplate=P_$wy_$wx\r\n"
         "SizeX=200\r\nSizeY=200\r\nBlockSizeX=256\r\nBlockSizeY=256\r\n";
}

// The program's default options ("do not attach twice" on, so each walk
// first lists the drawing's rasters), a fresh folder and a rectangle of its
// own for every walk: walk k lies 2 km east of walk k - 1, so nothing is
// skipped as already attached or already downloaded.
int g_walks = 0;
TWorkflowContext WalkContext(const QString& definition, int jobs, const QString& folder) {
  TWorkflowContext context;
  ReadServiceDefinition(definition, &context.ActiveService);
  context.OutputFolder.checkedMode = kOutputFixed;
  context.OutputFolder.fixedFolder = folder;
  context.OutputFolder.fixedVisible = true;
  QDir().mkpath(folder);
  context.ParallelDownloads = jobs;
  context.AttachRaster = placement::CadRasterAttacher();
  context.RastersRotate = placement::PlatformRotatesRasters;
  // 10 × 10 cells: the corners lie inside the first and the last cell.
  const int east = 630000 + 2000 * (g_walks++ % 10);
  hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("QueueInput"),
                  {QStringLiteral("point %1 480010;point %2 481990").arg(east + 10).arg(east + 1990)});
  return context;
}

// The same 100 cells through the command line's fetch, 4 at a time.
void BM_CliFetch(benchmark::State& state) {
  const QString catalogue = g_work + QStringLiteral("/systems.txt");
  WriteFile(catalogue, bench::kCatalogue1992);
  const QString cli = QStringLiteral(RASTREL_BIN_DIR) + QStringLiteral("/rastrel-cli");
  int run = 0;
  for (auto _ : state) {
    const QString folder = g_work + QStringLiteral("/cli%1").arg(run++);
    if (!RunProgram(cli,
                    {"fetch", g_definition, "--catalogue", catalogue, "--drawing-crs", "1992", "--rect", "480010",
                     "630010", "481990", "631990", "--folder", folder, "--jobs", QString::number(kJobs)},
                    nullptr, kRunTimeoutMs)) {
      state.SkipWithError("rastrel-cli fetch failed");
      return;
    }
    state.PauseTiming();
    const int files = PngCount(folder);
    QDir(folder).removeRecursively();
    state.ResumeTiming();
    if (files != kCells) {
      state.SkipWithError("not 100 tiles");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

// GDAL's WMS driver asking for the same 100 blocks of 256 pixels over 4
// connections.
void BM_GdalTranslateSameTiles(benchmark::State& state) {
  const QString gdal = QStandardPaths::findExecutable(QStringLiteral("gdal_translate"));
  if (gdal.isEmpty()) {
    state.SkipWithError("gdal_translate is not installed");
    return;
  }
  const QString description = g_work + QStringLiteral("/tiles.xml");
  WriteFile(description,
            QStringLiteral("<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>%1/via/ms/slow-50/"
                           "fcgi/mapserv?</ServerUrl><SRS>EPSG:2180</SRS><ImageFormat>image/png</ImageFormat>"
                           "<Layers>pattern</Layers><Styles></Styles></Service><DataWindow>"
                           "<UpperLeftX>630000</UpperLeftX><UpperLeftY>482000</UpperLeftY>"
                           "<LowerRightX>632000</LowerRightX><LowerRightY>480000</LowerRightY><SizeX>2560</SizeX>"
                           "<SizeY>2560</SizeY></DataWindow><BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY>"
                           "<BandsCount>3</BandsCount><MaxConnections>%2</MaxConnections></GDAL_WMS>")
                .arg(g_support)
                .arg(kJobs)
                .toUtf8());
  int run = 0;
  for (auto _ : state) {
    const QString out = g_work + QStringLiteral("/gdal-%1.tif").arg(run++);
    if (!RunProgram(gdal, {"-q", "-of", "GTiff", description, out}, nullptr, kRunTimeoutMs)) {
      state.SkipWithError("gdal_translate failed");
      return;
    }
    state.PauseTiming();
    QFile::remove(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

// "Przerwij" half a second into a walk whose 4 transfers in flight each
// take 20 s: the time from the break marker to the walk's return.
double g_breakSeconds = -1;
// The timing is manual because the half second before the marker must not count, just the stretch
// from the marker to the walk's return.
void BM_BreakWithSlowTransfers(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    TWorkflowContext context = WalkContext(g_slowDefinition, kJobs, g_work + QStringLiteral("/break%1").arg(run++));
    QElapsedTimer clock;
    qint64 pressed = -1;
    // The hook runs while the walk waits for downloads and plays the user pressing the button. It
    // captures locals of this iteration by reference, so it must not outlive them.
    const DownloadIdleHook previous = SetDownloadIdleHook([&] {
      // A negative value means not pressed yet; the marker is therefore written once, at the first
      // idle call later than 500 ms.
      if (pressed < 0 && clock.elapsed() > 500) {
        WriteFile(BreakMarkerFile(), {});
        pressed = clock.elapsed();
      }
    });
    clock.start();
    AcquireByRectangle(context);
    const qint64 returned = clock.elapsed();
    // Put back before the checks below, so the early return cannot leave a hook that refers to
    // dead variables.
    SetDownloadIdleHook(previous);
    if (pressed < 0) {
      state.SkipWithError("the walk never waited for a download");
      return;
    }
    // A marker written at 520 ms and a return at 640 ms give 0.12 s. main prints the value after
    // the benchmarks; it stays at -1 if none was measured.
    g_breakSeconds = (returned - pressed) / 1000.0;
    state.SetIterationTime(g_breakSeconds);
  }
}

void BM_RectangleWalk(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  int run = 0;
  long long attached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString folder = g_work + QStringLiteral("/out%1_%2").arg(jobs).arg(run++);
    TWorkflowContext context = WalkContext(g_definition, jobs, folder);
    state.ResumeTiming();
    AcquireByRectangle(context);
    state.PauseTiming();
    // With "do not attach twice" the list is the drawing's, earlier walks'
    // rasters included: this walk's files are what must be on it.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files))
      if (IsRasterAttached(context.AttachedRasters, folder + u'/' + name)) ++attached;
    state.ResumeTiming();
  }
  if (attached != static_cast<long long>(state.iterations()) * kCells)
    state.SkipWithError("not every cell was attached");
  state.SetItemsProcessed(attached);
}
BENCHMARK(BM_RectangleWalk)->Arg(0)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliFetch)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalTranslateSameTiles)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BreakWithSlowTransfers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus or in the user's folders.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  QTemporaryDir home;
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_work = home.path();

  const QString support = PeerValue(QStringLiteral("SUPPORT_URL"));
  g_support = support;
  if (support.isEmpty()) {
    std::fprintf(stderr, "the map peers are not running (bash tests/peers/start.sh)\n");
    return 2;
  }
  UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"));
  g_definition = g_work + QStringLiteral("/slow.ini");
  WriteFile(g_definition, WmsDefinition(QStringLiteral("slow-50")));
  g_slowDefinition = g_work + QStringLiteral("/slower.ini");
  WriteFile(g_slowDefinition, WmsDefinition(QStringLiteral("slow-20000")));

  QProcess host;
  if (!bench::StartHost(host, {QStringLiteral("--platform"), QStringLiteral("acad")}, kBus)) {
    std::fprintf(stderr, "rastrel-cadhost did not start\n");
    return 2;
  }
  bench::SetUpLink(12);

  // One request at a time through the same fault: the 50 ms plus what
  // MapServer needs to draw a tile, the floor no client at 4 connections
  // can go below.
  QElapsedTimer single;
  single.start();
  constexpr int kProbes = 10;
  for (int i = 0; i < kProbes; ++i)
    DownloadToFile(g_support + QStringLiteral("/via/ms/slow-50/fcgi/mapserv?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&"
                                              "LAYERS=pattern&STYLES=&SRS=EPSG:2180&BBOX=%1,470000,%2,470200&WIDTH=256&"
                                              "HEIGHT=256&FORMAT=image/png")
                                  .arg(630000 + 200 * i)
                                  .arg(630200 + 200 * i),
                   g_work + QStringLiteral("/probe.png"));
  const double oneRequest = single.elapsed() / 1000.0 / kProbes;

  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sequential = reporter.Speed("BM_RectangleWalk/0"), ahead = reporter.Speed("BM_RectangleWalk/4");
  const double bound = kCells * kDelaySeconds / kJobs;
  if (sequential > 0 && ahead > 0) {
    std::printf("\nrectangle walk of %d cells: one at a time %.3f s, %d downloads ahead %.3f s\n", kCells,
                kCells / sequential, kJobs, kCells / ahead);
    std::printf("speed-up with downloads ahead: %.2f x (goal >= 3)\n", ahead / sequential);
    std::printf("walk, ratio to the bound of %d x 50 ms / %d = %.3f s: %.3f (goal <= 1.15)\n", kCells, kJobs, bound,
                kCells / ahead / bound);
  }
  const double cli = reporter.Speed("BM_CliFetch"), gdal = reporter.Speed("BM_GdalTranslateSameTiles");
  if (cli > 0)
    std::printf("rastrel-cli fetch --jobs %d: %.3f s, ratio to the bound: %.3f (goal <= 1.15)\n", kJobs, kCells / cli,
                kCells / cli / bound);
  if (gdal > 0)
    std::printf("gdal_translate, the same 256-pixel tiles over %d connections: %.3f s, ratio to the bound: %.3f\n",
                kJobs, kCells / gdal, kCells / gdal / bound);
  std::printf("one request alone takes %.1f ms: the floor at %d connections is a ratio of %.3f to the bound\n",
              oneRequest * 1000, kJobs, oneRequest / kDelaySeconds);
  if (g_breakSeconds >= 0)
    std::printf("from \"Przerwij\" to the walk's return, %d transfers of 20 s in flight: %.3f s (goal < 0.5)\n", kJobs,
                g_breakSeconds);
  benchmark::Shutdown();
  ztShutdown();
  bench::StopHost(host);
  return 0;
}
