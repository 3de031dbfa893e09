// FreeCAD as the CAD program, against the reference host without its
// window (the simplest CAD program the link drives) in the same run: a
// rectangle walk of N = 100, 1,600 and 6,400 tiles (distinct image files)
// through the link in batch mode, each into a fresh document. Printed for
// each N:
//  - ms per tile for FreeCAD and for the reference host, and their ratio
//    (goal <= 1.5);
//  - ms per tile of FreeCAD's last 100 tiles against tiles 101-200, both in
//    the middle of the walk (each 100 includes FreeCAD making its planes,
//    neither includes the start or the end of the walk; goal <= 1.25);
//  - FreeCAD's memory after the walk.
// FreeCAD's window goes to $DISPLAY, or to an Xvfb the benchmark starts;
// everything runs on a private bus. Needs FreeCAD (scripts/install-deps.sh
// --with-freecad). RASTREL_BENCH_SIZES=N,N,... changes the walks.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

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
constexpr int kMaxTiles = 6400;  // one image file per tile
constexpr int kTilePx = 256;     // pixels of a tile
constexpr double kTileM = 200;  // metres of a tile

// Tile i of a walk over the demo area, row by row, 80 tiles a row.
TRas Tile(int i) {
  TRas r;
  r.FileName = g_folder + QStringLiteral("/tile_%1.png").arg(i);
  r.X = 632000.0L + kTileM * (i % 80);
  r.Y = 482000.0L + kTileM * (i / 80);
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
  double MemoryMb() const {
    QFile f(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.simplified().split(' ').value(1).toDouble() / 1024;
    return 0;
  }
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

struct WalkResult {
  double msPerTile = 0;
  double secondHundredMs = 0, lastHundredMs = 0;  // per tile
  double memoryMb = 0;
};
std::map<std::pair<int, bool>, WalkResult> g_walks;  // (N, FreeCAD)

// A walk of N tiles through the link, in batch mode as the rectangle walk
// runs, into a fresh FreeCAD document or a fresh reference host.
void BM_Walk(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool freecad = state.range(1) != 0;
  WalkResult result;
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
    std::vector<double> hundreds;  // ms of each 100 tiles
    const auto t0 = std::chrono::steady_clock::now();
    auto mark = t0;
    for (int i = 0; i < n; ++i) {
      TRas r = Tile(i);
      if (placement::AttachToOpenDrawing(r) != 1) {
        state.SkipWithError("an attachment failed");
        return;
      }
      if ((i + 1) % 100 == 0) {
        const auto now = std::chrono::steady_clock::now();
        hundreds.push_back(std::chrono::duration<double, std::milli>(now - mark).count());
        mark = now;
      }
    }
    link.End();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    result.msPerTile = ms / n;
    if (hundreds.size() >= 3) {
      result.secondHundredMs = hundreds[1] / 100;
      result.lastHundredMs = hundreds.back() / 100;
    }
    if (freecad) result.memoryMb = g_freecad->MemoryMb();
  }
  g_walks[{n, freecad}] = result;
  state.counters["ms_per_tile"] = result.msPerTile;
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
  std::vector<int64_t> sizes;
  for (const QByteArray& a : QByteArray(qgetenv("RASTREL_BENCH_SIZES")).split(','))
    if (a.toInt() >= 100 && a.toInt() <= kMaxTiles) sizes.push_back(a.toInt() / 100 * 100);
  if (sizes.empty()) sizes = {100, 1600, 6400};
  const int most = int(*std::max_element(sizes.begin(), sizes.end()));
  for (int i = 0; i < most; ++i) {
    // Distinct files with some detail, so that each decodes as a map tile does.
    QImage image(kTilePx, kTilePx, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 7) % 360, 120, 220));
    for (int y = 0; y < kTilePx; y += 8)
      for (int x = 0; x < kTilePx; ++x) image.setPixel(x, y, qRgb((x * i) & 255, y, (x + y + i) & 255));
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
    auto* walk = benchmark::RegisterBenchmark("BM_Walk", BM_Walk)
                     ->ArgNames({"tiles", "freecad"})
                     ->Iterations(1)
                     ->Unit(benchmark::kMillisecond)
                     ->UseManualTime();
    for (int64_t n : sizes) walk->Args({n, 0})->Args({n, 1});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%6s %14s %14s %7s %14s %12s\n", "tiles", "ms/tile FreeCAD", "ms/tile host", "ratio", "last/2nd 100",
                "FreeCAD MB");
    for (int64_t n : sizes) {
      const WalkResult f = g_walks[{int(n), true}], h = g_walks[{int(n), false}];
      std::printf("%6d %15.2f %14.2f %7.2f %14.2f %12.0f\n", int(n), f.msPerTile, h.msPerTile,
                  h.msPerTile > 0 ? f.msPerTile / h.msPerTile : 0,
                  f.secondHundredMs > 0 ? f.lastHundredMs / f.secondHundredMs : 0, f.memoryMb);
    }
    std::printf("goals: FreeCAD <= 1.5 x the reference host per tile; last 100 <= 1.25 x tiles 101-200\n");
    benchmark::Shutdown();
    g_freecad = nullptr;
  }
  if (xvfb.state() != QProcess::NotRunning) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  return 0;
}
