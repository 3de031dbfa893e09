// The rectangle walk of the window program (window-less, on the reference
// host's AutoCAD identity with automation) at N = 100, 1,600 and 6,400
// tiles of 200 m from MapServer with no added latency, with the program's
// default options; beside it `rastrel-cli fetch` of the same rectangle and
// curl of the same addresses (4 transfers at a time, as both programs use
// by default). Prints ms per tile of each and the ratio of the walk to the
// command line (goal <= 1.5 at every N), and the same walk with "Scal
// &rastry w jeden plik", which attaches the mosaic's chunks in place of the
// tiles, against the plain walk. Every tile is a file of its own;
// each N starts a fresh host, so nothing is skipped as already attached.
//
//   bash tests/peers/start.sh      (or PEERS_RUN_DIR=build/peers-run ...)
//   build/bin/walk_bench [N ...]   (RASTREL_PEERS_ENV=/tmp/wmspeers/peers.env)

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "acquisition/Workflows.h"
#include "base/Messages.h"
#include "bench/PrivateBus.h"
#include "bench/Programs.h"
#include "bench/ReferenceHost.h"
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
using bench::PngCount;
using bench::RunProgram;
using bench::WriteFile;

constexpr int kJobs = 4;
constexpr double kCell = 200;
constexpr double kEast0 = 630000, kNorth0 = 480000;
const QString kBus = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));

QString g_work;

// A fresh reference host (an empty drawing) with the link set up on it.
class Host {
 public:
  bool Start() {
    process_ = std::make_unique<QProcess>();
    if (!bench::StartHost(*process_, {QStringLiteral("--platform"), QStringLiteral("acad")}, kBus)) return false;
    bench::SetUpLink(12);
    return true;
  }
  ~Host() {
    ztShutdown();
    if (process_) bench::StopHost(*process_);
  }

 private:
  std::unique_ptr<QProcess> process_;
};

struct Figures {
  double walkMs = -1, mosaicMs = -1, cliMs = -1, curlMs = -1;
};

// The window program's walk over the rectangle into a fresh host, ms per
// tile; with `join` ("Scal &rastry w jeden plik") the drawing gets the
// mosaic's chunks (at most 4 at these sizes) instead of the tiles. -1 when
// the walk did not leave every tile and the expected rasters.
double WalkMs(int side, const QString& definition, bool join) {
  const int n = side * side;
  // Corners inside the first and the last cell.
  const double e1 = kEast0 + 10, n1 = kNorth0 + 10, e2 = kEast0 + side * kCell - 10, n2 = kNorth0 + side * kCell - 10;
  Host host;
  if (!host.Start()) {
    std::fprintf(stderr, "rastrel-cadhost did not start\n");
    return -1;
  }
  TWorkflowContext context;
  // The CAD side as the window wires it.
  context.AttachRaster = placement::CadRasterAttacher();
  context.RastersRotate = placement::PlatformRotatesRasters;
  context.JoinRasters = join;
  ReadServiceDefinition(definition, &context.ActiveService);
  const QString folder = g_work + QStringLiteral("/walk%1%2").arg(n).arg(join ? "m" : "");
  QDir().mkpath(folder);
  context.OutputFolder.checkedMode = kOutputFixed;
  context.OutputFolder.fixedFolder = folder;
  context.OutputFolder.fixedVisible = true;
  hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("QueueInput"),
                  {QStringLiteral("point %1 %2;point %3 %4").arg(e1).arg(n1).arg(e2).arg(n2)});
  QElapsedTimer clock;
  clock.start();
  AcquireByRectangle(context);
  const qint64 ms = clock.elapsed();
  const int attached = int(context.AttachedRasters.size());
  const int tiles = PngCount(folder);
  QDir(folder).removeRecursively();
  if ((join ? attached >= 1 && attached <= 4 : attached == n) && tiles == n) return double(ms) / n;
  std::fprintf(stderr, "walk of %d%s: %d attached, %d files\n", n, join ? " joined" : "", attached, tiles);
  return -1;
}

Figures Measure(int side, const QString& definition, const QString& catalogue) {
  Figures f;
  const int n = side * side;
  const double e1 = kEast0 + 10, n1 = kNorth0 + 10, e2 = kEast0 + side * kCell - 10, n2 = kNorth0 + side * kCell - 10;
  f.walkMs = WalkMs(side, definition, false);
  f.mosaicMs = WalkMs(side, definition, true);

  const QString cli = QStringLiteral(RASTREL_BIN_DIR) + QStringLiteral("/rastrel-cli");
  const QStringList rect{"--rect", QString::number(n1), QString::number(e1), QString::number(n2), QString::number(e2)};
  {
    const QString folder = g_work + QStringLiteral("/cli%1").arg(n);
    QElapsedTimer clock;
    clock.start();
    const bool ok =
        RunProgram(cli, QStringList{"fetch", definition, "--catalogue", catalogue, "--drawing-crs", "1992"} + rect +
                            QStringList{"--folder", folder, "--jobs", QString::number(kJobs), "--yes"});
    const qint64 ms = clock.elapsed();
    if (ok && PngCount(folder) == n) f.cliMs = double(ms) / n;
    QDir(folder).removeRecursively();
  }

  // The addresses the program asks for, from its own plan, for curl.
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
  QByteArray plan;
  if (!curl.isEmpty() &&
      RunProgram(cli, QStringList{"plan", definition, "--catalogue", catalogue, "--drawing-crs", "1992"} + rect,
                 &plan)) {
    const QString folder = g_work + QStringLiteral("/curl%1").arg(n);
    QDir().mkpath(folder);
    QByteArray config;
    int i = 0;
    static const QRegularExpression address(QStringLiteral("(https?://\\S+)"));
    for (const QString& line : QString::fromUtf8(plan).split(u'\n')) {
      const QRegularExpressionMatch m = address.match(line);
      if (!m.hasMatch()) continue;
      config += "url = \"" + m.captured(1).toUtf8() + "\"\noutput = \"" + folder.toUtf8() + "/t" +
                QByteArray::number(i++) + ".png\"\n";
    }
    const QString configFile = g_work + QStringLiteral("/curl%1.conf").arg(n);
    WriteFile(configFile, config);
    QElapsedTimer clock;
    clock.start();
    const bool ok = RunProgram(curl, {"-s", "--no-progress-meter", "-f", "--parallel", "--parallel-max",
                                      QString::number(kJobs), "-K", configFile});
    const qint64 ms = clock.elapsed();
    if (ok && i == n && PngCount(folder) == n) f.curlMs = double(ms) / n;
    else std::fprintf(stderr, "curl of %d: %d addresses, %d files\n", n, i, PngCount(folder));
    QDir(folder).removeRecursively();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus or in the user's folders.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  QTemporaryDir home;
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_work = home.path();
  // Above "[Download] AskAboveTiles" the walk asks whether to go on: Yes, as
  // a user would; anything else it says goes to the error output.
  SetMessagePresenter([](const MessageRequest& r) {
    if (r.kind == MessageKind::Question) return MessageAnswer::Yes;
    std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
    return MessageAnswer::Ok;
  });

  const QString wms =
      rastrel::bench::PeerValue(QStringLiteral("WMS_MAPSERVER_FCGI"), QStringLiteral(RASTREL_PEERS_ENV_DEFAULT));
  if (wms.isEmpty()) {
    std::fprintf(stderr, "the map peers are not running (bash tests/peers/start.sh)\n");
    return 2;
  }
  UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"));
  const QString definition = g_work + QStringLiteral("/direct.ini");
  WriteFile(definition,
            "[Setup]\r\nService_name=WMS\r\nServerUrl=" + wms.toUtf8() +
                "\r\nServerUrlParams=SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=pattern&STYLES=&"
                "SRS=EPSG:2180&FORMAT=image/png\r\nProjection=EPSG:2180\r\nExtension=png\r\n"
                "FileNameTemplate=P_$wy_$wx\r\nSizeX=200\r\nSizeY=200\r\nBlockSizeX=256\r\nBlockSizeY=256\r\n");
  const QString catalogue = g_work + QStringLiteral("/systems.txt");
  WriteFile(catalogue, bench::kCatalogue1992);

  QList<int> sides{10, 40, 80};
  if (argc > 1) {
    sides.clear();
    for (int i = 1; i < argc; ++i) {
      const int n = QString::fromLocal8Bit(argv[i]).toInt();
      int side = 1;
      while (side * side < n) ++side;
      if (n > 0 && side <= 100) sides << side;
    }
  }
  std::printf("%8s %12s %12s %12s %12s %14s %14s %16s\n", "tiles", "walk ms", "mosaic ms", "cli ms", "curl ms",
              "walk / cli", "walk / curl", "mosaic / walk");
  bool allMet = true;
  for (const int side : sides) {
    const Figures f = Measure(side, definition, catalogue);
    const double ratio = f.walkMs > 0 && f.cliMs > 0 ? f.walkMs / f.cliMs : -1;
    std::printf("%8d %12.2f %12.2f %12.2f %12.2f %14.2f %14.2f %16.2f\n", side * side, f.walkMs, f.mosaicMs, f.cliMs,
                f.curlMs, ratio, f.walkMs > 0 && f.curlMs > 0 ? f.walkMs / f.curlMs : -1,
                f.walkMs > 0 && f.mosaicMs > 0 ? f.mosaicMs / f.walkMs : -1);
    std::fflush(stdout);
    if (ratio < 0 || ratio > 1.5) allMet = false;
  }
  std::printf(
      "ms per tile of the window program's walk against rastrel-cli fetch --jobs %d: goal <= 1.5 at every N: %s\n",
      kJobs, allMet ? "met" : "not met");
  return 0;
}
