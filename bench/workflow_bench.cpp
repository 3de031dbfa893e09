// The rectangle walk of the program end to end, on the reference host
// (AutoCAD identity, automation): 100 cells of 200 m from MapServer, every
// request delayed 50 ms by the support server's slow-50 fault, each cell
// downloaded and attached. The walk with 4 downloads ahead against the walk
// one cell at a time, both in this one run; prints the ratio.
//
//   bash tests/peers/start.sh      (or PEERS_RUN_DIR=build/peers-run ...)
//   build/bin/workflow_bench       (RASTREL_PEERS_ENV=/tmp/wmspeers/peers.env)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

#include "bench/PrivateBus.h"
#include "acquisition/Workflows.h"
#include "bench/RatioReporter.h"
#include "cadlink/Zentrio.h"
#include "crs/Catalogue.h"
#include "placement/RasterAttach.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "services/ServiceDefinition.h"

namespace {

using namespace rastrel;

constexpr int kCells = 100;
QString g_work;
QString g_definition;
const QString kBus = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

QString PeerValue(const QString& key) {
  return rastrel::bench::PeerValue(key, QStringLiteral(RASTREL_PEERS_ENV_DEFAULT));
}

void BM_RectangleWalk(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  int run = 0;
  long long attached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TWorkflowContext context;
    ReadServiceDefinition(g_definition, &context.ActiveService);
    context.OutputFolder.checkedMode = kOutputFixed;
    context.OutputFolder.fixedFolder = g_work + QStringLiteral("/out%1_%2").arg(jobs).arg(run++);
    context.OutputFolder.fixedVisible = true;
    QDir().mkpath(context.OutputFolder.fixedFolder);
    context.NoDownloadIfExist = false;
    context.NoAttachIfPresent = false;
    context.PrefetchJobs = jobs;
    // 10 × 10 cells: the corners lie inside the first and the last cell.
    hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("QueueInput"),
                    {QStringLiteral("point 630010 480010;point 631990 481990")});
    const size_t before = context.AttachedRasters.size();
    state.ResumeTiming();
    AcquireByRectangle(context);
    attached += static_cast<long long>(context.AttachedRasters.size() - before);
  }
  if (attached != static_cast<long long>(state.iterations()) * kCells)
    state.SkipWithError("not every cell was attached");
  state.SetItemsProcessed(attached);
}
BENCHMARK(BM_RectangleWalk)->Arg(0)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  if (support.isEmpty()) {
    std::fprintf(stderr, "the map peers are not running (bash tests/peers/start.sh)\n");
    return 2;
  }
  UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"));
  g_definition = g_work + QStringLiteral("/slow.ini");
  QFile def(g_definition);
  def.open(QIODevice::WriteOnly);
  def.write(("[Setup]\r\nService_name=WMS\r\nServerUrl=" + support.toUtf8() +
             "/via/ms/slow-50/fcgi/mapserv\r\n"
             "ServerUrlParams=SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES=&SRS=EPSG:2180"
             "&FORMAT=image/png\r\nProjection=EPSG:2180\r\nExtension=png\r\nFileNameTemplate=P_$wy_$wx\r\n"
             "SizeX=200\r\nSizeY=200\r\nBlockSizeX=256\r\nBlockSizeY=256\r\n"));
  def.close();

  QProcess host;
  host.start(QStringLiteral(CADHOST_PROGRAM),
             {QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-window"),
              QStringLiteral("--no-interactive")});
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    up = hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("PendingPrompt")).Ok();
    if (!up) QThread::msleep(20);
  }
  if (!up) {
    std::fprintf(stderr, "rastrel-cadhost did not start\n");
    return 2;
  }
  ztResetState();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  Zt().platform = 12;
  if (ztInitLink()) ztDisconnect();
  placement::InstallRasterAttacher();

  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sequential = reporter.Speed("BM_RectangleWalk/0"), ahead = reporter.Speed("BM_RectangleWalk/4");
  if (sequential > 0 && ahead > 0) {
    std::printf("\nrectangle walk of %d cells: one at a time %.3f s, 4 downloads ahead %.3f s\n", kCells,
                kCells / sequential, kCells / ahead);
    std::printf("speed-up with downloads ahead: %.2f x (goal >= 3)\n", ahead / sequential);
  }
  benchmark::Shutdown();
  ztShutdown();
  if (host.processId() > 0) ::kill(pid_t(host.processId()), SIGKILL);
  host.waitForFinished(5000);
  return 0;
}
