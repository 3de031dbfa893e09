// FreeCAD as the CAD program, against the window-less reference host:
//  - the time per raster when n rasters (n = 1, 100, 1000) are attached
//    through the link to one FreeCAD document in batch mode (the planes
//    made when the batch ends, included), and the ratio of the 1000-raster
//    to the 1-raster figure;
//  - a walk of 100 tiles (10 x 10, files on disk) through the link to
//    FreeCAD against the same walk to the reference host without its window
//    (goal <= 1.5).
// FreeCAD's window goes to $DISPLAY, or to an Xvfb the benchmark starts;
// everything runs on a private bus. Needs FreeCAD (scripts/install-deps.sh
// --with-freecad).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>

#include "bench/PrivateBus.h"
#include "bench/Xvfb.h"
#include "cadlink/Zentrio.h"
#include "cadlink/ZtInput.h"
#include "placement/RasterAttach.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;

QString g_folder;
QString g_home;
QString g_display;
const QString kAcadBus = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));
const QString kFreeCadBus = hostbus::ProgIdBusName(QStringLiteral("FreeCAD.Application"));
constexpr int kTiles = 64;      // distinct image files, reused round the walk
constexpr int kTilePx = 256;    // pixels of a tile
constexpr double kTileM = 200;  // metres of a tile

// Tile i of a walk over the demo area, row by row, 32 tiles a row.
TRas Tile(int i) {
  TRas r;
  r.FileName = g_folder + QStringLiteral("/tile_%1.png").arg(i % kTiles);
  r.X = 636800.0L + kTileM * (i % 32);
  r.Y = 486800.0L + kTileM * (i / 32);
  r.Width = r.Height = kTileM;
  r.PixelWidth = r.PixelHeight = kTilePx;
  return r;
}

// One FreeCAD with the bridge; a new empty document for each measurement.
class FreeCad {
 public:
  FreeCad() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), g_home + QStringLiteral("/freecad-home"));
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("RASTREL_FREECAD_BRIDGE_DIR"), QStringLiteral(FREECAD_BRIDGE_DIR));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QDir().mkpath(g_home + QStringLiteral("/freecad-home"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QStringLiteral("freecad"),
                   {QStringLiteral(FREECAD_BRIDGE_DIR) + QStringLiteral("/rastrel_start.py")});
    for (int i = 0; i < 1200 && !up_; ++i) {
      up_ = hostbus::NameHasOwner(kFreeCadBus);
      if (!up_) QThread::msleep(50);
    }
  }
  ~FreeCad() {
    if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }
  bool Up() const { return up_; }
  hostbus::CallResult App(const QString& member, const QVariantList& args = {}) {
    hostbus::CallOptions o;
    o.timeoutMs = 120000;
    return hostbus::Invoke(hostbus::ObjectRef{kFreeCadBus, QStringLiteral("/app")}, member, args, o);
  }
  // A new empty document, and FreeCAD idle again after making its view (as
  // the reference host is started and answering before its walk).
  bool NewDocument() {
    if (!hostbus::Invoke(hostbus::ObjectRef{kFreeCadBus, QStringLiteral("/test")}, QStringLiteral("NewDocument")).Ok())
      return false;
    QThread::msleep(1000);
    return App(QStringLiteral("Version")).Ok();
  }

 private:
  QProcess process_;
  bool up_ = false;
};

FreeCad* g_freecad = nullptr;

// The link open to a CAD program as a walk holds it: platform `code`
// detected and connected, batch mode on while it lives.
class Link {
 public:
  explicit Link(TCadPlatform code) {
    ztResetState();
    ztSetAllowedPlatforms(DefaultAllowedPlatforms());
    Zt().platform = code;
    if (ztInitLink()) ztDisconnect();
    opened_ = Zt().cadAnswered && ztConnect();
    if (opened_) ztSetBatchMode(true);
  }
  ~Link() {
    End();
    if (opened_) ztDisconnect();
    ztShutdown();
  }
  bool Open() const { return opened_; }
  // Batch mode off: FreeCAD makes the planes it has collected.
  void End() {
    if (batch_) ztSetBatchMode(false);
    batch_ = false;
  }

 private:
  bool opened_ = false;
  bool batch_ = true;
};

// The reference host without its window.
class RefHost {
 public:
  RefHost() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(CADHOST_PROGRAM),
                   {QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive"),
                    QStringLiteral("--no-window")});
    for (int i = 0; i < 500 && !up_; ++i) {
      up_ =
          hostbus::Invoke(hostbus::ObjectRef{kAcadBus, QStringLiteral("/test")}, QStringLiteral("PendingPrompt")).Ok();
      if (!up_) QThread::msleep(20);
    }
  }
  ~RefHost() {
    if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }
  bool Up() const { return up_; }

 private:
  QProcess process_;
  bool up_ = false;
};

std::map<int, double> g_perRasterMs;

// n rasters through the link into one fresh document in one batch:
// milliseconds per raster, the batch's end included.
void BM_FreeCadAttach(benchmark::State& state) {
  const int n = int(state.range(0));
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    if (!g_freecad->NewDocument()) {
      state.SkipWithError("no new FreeCAD document");
      return;
    }
    Link link(cad::kFreecad);
    if (!link.Open()) {
      state.SkipWithError("the link did not open to FreeCAD");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      TRas r = Tile(i);
      if (placement::AttachToOpenDrawing(r) != 1) {
        state.SkipWithError("an attachment failed");
        return;
      }
    }
    link.End();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
    ++runs;
  }
  g_perRasterMs[n] = runs ? total / runs / n : 0;
  state.counters["ms_per_raster"] = g_perRasterMs[n];
}

double g_walkMs[2] = {0, 0};  // reference host without window, FreeCAD

// A walk of 100 tiles (10 x 10) through the link, in batch mode as the
// rectangle walk runs.
void BM_Walk100(benchmark::State& state) {
  const bool freecad = state.range(0) != 0;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    std::unique_ptr<RefHost> host;
    if (freecad) {
      if (!g_freecad->NewDocument()) {
        state.SkipWithError("no new FreeCAD document");
        return;
      }
    } else {
      host = std::make_unique<RefHost>();
      if (!host->Up()) {
        state.SkipWithError("rastrel-cadhost did not start");
        return;
      }
    }
    Link link(freecad ? cad::kFreecad : cad::kAcad);
    if (!link.Open()) {
      state.SkipWithError("the link did not open");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 10; ++col) {
        TRas r = Tile(row * 32 + col);
        if (placement::AttachToOpenDrawing(r) != 1) {
          state.SkipWithError("an attachment failed");
          return;
        }
      }
    link.End();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
    ++runs;
  }
  g_walkMs[freecad ? 1 : 0] = runs ? total / runs : 0;
  state.counters["ms_walk"] = g_walkMs[freecad ? 1 : 0];
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray display = qgetenv("DISPLAY");
  rastrel::bench::EnsurePrivateBus(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("freecad")).isEmpty()) {
    std::fprintf(stderr, "FreeCAD is not installed (scripts/install-deps.sh --with-freecad)\n");
    return 2;
  }
  QTemporaryDir home;
  g_home = home.path();
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_folder = home.path() + QStringLiteral("/rasters");
  QDir().mkpath(g_folder);
  for (int i = 0; i < kTiles; ++i) {
    QImage image(kTilePx, kTilePx, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 5, 120, 220));
    image.save(g_folder + QStringLiteral("/tile_%1.png").arg(i));
  }
  QProcess xvfb;
  g_display = QString::fromLocal8Bit(display);
  if (g_display.isEmpty() && !bench::StartXvfb(&xvfb, &g_display)) {
    std::fprintf(stderr, "no display and Xvfb did not start\n");
    return 2;
  }
  {
    FreeCad freecad;
    if (!freecad.Up()) {
      std::fprintf(stderr, "FreeCAD did not start the bridge\n");
      return 2;
    }
    g_freecad = &freecad;
    benchmark::RegisterBenchmark("BM_FreeCadAttach", BM_FreeCadAttach)
        ->ArgName("rasters")
        ->Arg(1)
        ->Arg(100)
        ->Arg(1000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_Walk100", BM_Walk100)
        ->ArgName("freecad")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_perRasterMs[1] > 0 && g_perRasterMs[1000] > 0)
      std::printf("\nper raster: 1 in a document %.1f ms, 100: %.1f ms, 1000: %.1f ms; 1000 to 1: %.2f x\n",
                  g_perRasterMs[1], g_perRasterMs[100], g_perRasterMs[1000], g_perRasterMs[1000] / g_perRasterMs[1]);
    if (g_walkMs[0] > 0 && g_walkMs[1] > 0)
      std::printf("100-tile walk: FreeCAD %.0f ms, reference host without window %.0f ms: %.2f x (goal <= 1.5)\n",
                  g_walkMs[1], g_walkMs[0], g_walkMs[1] / g_walkMs[0]);
    benchmark::Shutdown();
    g_freecad = nullptr;
  }
  if (xvfb.state() != QProcess::NotRunning) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  return 0;
}
