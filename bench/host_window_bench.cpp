// The reference host's window should cost the same whatever the drawing
// holds, in time and in memory. A rectangle walk of N = 100, 1,600 and
// 6,400 tiles (distinct image files, attached as the walk attaches them)
// goes to the host with its window shown and, as the baseline in the same
// run, to the window-less host. Printed for each N:
//  - ms per tile, window shown against window-less (goal <= 1.3);
//  - ms per tile of the last 100 tiles against tiles 101-200, both in the
//    middle of the walk, so no start-up or end-of-walk cost is divided in
//    (goal <= 1.25);
//  - the host's memory after the walk, its peak, and the window-less
//    host's (goal: the window shown stays under 300 MB at every N).
// The window is shown on $DISPLAY, or on an Xvfb the benchmark starts.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "bench/PrivateBus.h"
#include "bench/Xvfb.h"
#include "cadlink/Zentrio.h"
#include "placement/RasterAttach.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;

QString g_folder;
QString g_display;  // ":N" for the hosts with a window
const QString kBus = hostbus::ProgIdBusName(QStringLiteral("AutoCAD.Application"));
constexpr int kMaxTiles = 6400;  // one image file per tile
constexpr int kTilePx = 256;     // pixels of a tile
constexpr double kTileM = 200;  // metres of a tile

// The host for one measurement: started with or without its window, the
// link open to it as a rectangle walk holds it.
class Host {
 public:
  explicit Host(bool window) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList args{QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-interactive")};
    if (window) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), g_display);
      // The view where the walk lands, as run.sh starts it on the demo area.
      args << QStringLiteral("--centre") << QStringLiteral("640000,490000,8000");
    } else {
      args << QStringLiteral("--no-window");
    }
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(CADHOST_PROGRAM), args);
    for (int i = 0; i < 500 && !up_; ++i) {
      up_ = hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("PendingPrompt")).Ok();
      if (!up_) QThread::msleep(20);
    }
    if (!up_) return;
    ztResetState();
    ztSetAllowedPlatforms(DefaultAllowedPlatforms());
    Zt().platform = 12;
    if (ztInitLink()) ztDisconnect();
    opened_ = ztConnect();
  }
  ~Host() {
    if (opened_) ztDisconnect();
    ztShutdown();
    if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }
  bool Up() const { return up_; }
  // Resident and peak memory of the host, MB, from /proc.
  std::pair<double, double> MemoryMb() const {
    QFile f(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    double rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 2 && w[0] == "VmRSS:") rss = w[1].toDouble() / 1024;
        if (w.size() >= 2 && w[0] == "VmHWM:") peak = w[1].toDouble() / 1024;
      }
    return {rss, peak};
  }

 private:
  QProcess process_;
  bool up_ = false;
  bool opened_ = false;
};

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

double AttachMs(int i) {
  TRas r = Tile(i);
  const auto t0 = std::chrono::steady_clock::now();
  const int done = placement::AttachToOpenDrawing(r);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return done == 1 ? ms : -1;
}

struct WalkResult {
  double msPerTile = 0;
  double secondHundredMs = 0, lastHundredMs = 0;  // per tile
  double rssMb = 0, peakMb = 0;
};
std::map<std::pair<int, bool>, WalkResult> g_walks;  // (N, window shown)

// A walk of N tiles to a fresh host.
void BM_Walk(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool window = state.range(1) != 0;
  WalkResult result;
  for (auto _ : state) {
    Host host(window);
    if (!host.Up()) {
      state.SkipWithError("rastrel-cadhost did not start");
      return;
    }
    std::vector<double> ms;
    ms.reserve(n);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      const double t = AttachMs(i);
      if (t < 0) {
        state.SkipWithError("an attachment failed");
        return;
      }
      ms.push_back(t);
    }
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(total / 1000);
    const auto mean = [&](int from, int to) {
      double sum = 0;
      for (int i = from; i < to; ++i) sum += ms[i];
      return sum / (to - from);
    };
    result.msPerTile = total / n;
    if (n >= 300) {  // the last 100 apart from tiles 101-200
      result.secondHundredMs = mean(100, 200);
      result.lastHundredMs = mean(n - 100, n);
    }
    // Let the window draw the last tiles, then read the host's memory.
    hostbus::Invoke(hostbus::ObjectRef{kBus, QStringLiteral("/test")}, QStringLiteral("PendingPrompt"));
    QThread::msleep(1500);
    std::tie(result.rssMb, result.peakMb) = host.MemoryMb();
  }
  g_walks[{n, window}] = result;
  state.counters["ms_per_tile"] = result.msPerTile;
  state.counters["MB"] = result.rssMb;
  state.counters["MB_peak"] = result.peakMb;
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray display = qgetenv("DISPLAY");
  // Never on the user's bus or in the user's folders.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  QTemporaryDir home;
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_folder = home.path() + QStringLiteral("/rasters");
  QDir().mkpath(g_folder);
  std::vector<int64_t> sizes;
  for (const QByteArray& a : QByteArray(qgetenv("RASTREL_BENCH_SIZES")).split(','))
    if (a.toInt() >= 100 && a.toInt() <= kMaxTiles) sizes.push_back(a.toInt());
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
  auto* walk = benchmark::RegisterBenchmark("BM_Walk", BM_Walk)
                   ->ArgNames({"tiles", "window"})
                   ->Iterations(1)
                   ->Unit(benchmark::kMillisecond)
                   ->UseManualTime();
  for (int64_t n : sizes) walk->Args({n, 0})->Args({n, 1});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%6s %12s %12s %7s %14s %10s %10s %12s\n", "tiles", "ms/tile win", "ms/tile none", "ratio",
              "last/2nd 100", "MB window", "MB peak", "MB none");
  for (int64_t n : sizes) {
    const WalkResult w = g_walks[{int(n), true}], b = g_walks[{int(n), false}];
    std::printf("%6d %12.2f %12.2f %7.2f %14.2f %10.0f %10.0f %12.0f\n", int(n), w.msPerTile, b.msPerTile,
                b.msPerTile > 0 ? w.msPerTile / b.msPerTile : 0,
                w.secondHundredMs > 0 ? w.lastHundredMs / w.secondHundredMs : 0, w.rssMb, w.peakMb, b.rssMb);
  }
  std::printf(
      "goals: window shown <= 1.3 x window-less per tile; last 100 <= 1.25 x tiles 101-200; "
      "window shown under 300 MB\n");
  benchmark::Shutdown();
  if (xvfb.state() != QProcess::NotRunning) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  return 0;
}
