// The reference host's window should cost the same whatever the drawing
// holds. Two measurements, each against a baseline in the same run:
//  - the time to attach the n-th raster (n = 1, 100, 1000) to the host with
//    its window shown; the ratio of the 1000th to the 1st (goal <= 1.5);
//  - a walk of 100 tiles (10 x 10, files on disk, attached as the rectangle
//    walk attaches them) with the window shown against the window-less host
//    (goal <= 1.3).
// The window is shown on $DISPLAY, or on an Xvfb the benchmark starts.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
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
constexpr int kTiles = 64;      // distinct image files, reused round the walk
constexpr int kTilePx = 256;    // pixels of a tile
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

 private:
  QProcess process_;
  bool up_ = false;
  bool opened_ = false;
};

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

double AttachMs(int i) {
  TRas r = Tile(i);
  const auto t0 = std::chrono::steady_clock::now();
  const int done = placement::AttachToOpenDrawing(r);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return done == 1 ? ms : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The n-th attachment: the median of the 9 attachments around it (the first
// nine for n = 1), so one slow call does not decide; also the fastest of
// them, which a busy machine disturbs least.
void BM_AttachNth(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  double first = 0, hundredth = 0, thousandth = 0, firstMin = 0, thousandthMin = 0;
  for (auto _ : state) {
    Host host(window);
    if (!host.Up()) {
      state.SkipWithError("rastrel-cadhost did not start");
      return;
    }
    std::vector<double> ms;
    for (int i = 0; i < 1004; ++i) {
      const double t = AttachMs(i);
      if (t < 0) {
        state.SkipWithError("an attachment failed");
        return;
      }
      ms.push_back(t);
    }
    first = Median({ms.begin(), ms.begin() + 9});
    hundredth = Median({ms.begin() + 95, ms.begin() + 104});
    thousandth = Median({ms.begin() + 995, ms.begin() + 1004});
    firstMin = Fastest({ms.begin(), ms.begin() + 9});
    thousandthMin = Fastest({ms.begin() + 995, ms.begin() + 1004});
  }
  state.counters["ms_1st"] = first;
  state.counters["ms_100th"] = hundredth;
  state.counters["ms_1000th"] = thousandth;
  state.counters["x_1000th_to_1st"] = first > 0 ? thousandth / first : 0;
  state.counters["x_fastest_1000th_to_1st"] = firstMin > 0 ? thousandthMin / firstMin : 0;
}

double g_walkMs[2] = {0, 0};

// A walk of 100 tiles (10 x 10) to a fresh host.
void BM_Walk100(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    Host host(window);
    if (!host.Up()) {
      state.SkipWithError("rastrel-cadhost did not start");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 10; ++col)
        if (AttachMs(row * 32 + col) < 0) {
          state.SkipWithError("an attachment failed");
          return;
        }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
    ++runs;
  }
  g_walkMs[window ? 1 : 0] = runs ? total / runs : 0;
  state.counters["ms_walk"] = g_walkMs[window ? 1 : 0];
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
  benchmark::RegisterBenchmark("BM_AttachNth", BM_AttachNth)
      ->ArgName("window")
      ->Arg(1)
      ->Arg(0)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Walk100", BM_Walk100)
      ->ArgName("window")
      ->Arg(0)
      ->Arg(1)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_walkMs[0] > 0 && g_walkMs[1] > 0)
    std::printf("\n100-tile walk: window shown %.0f ms, window-less %.0f ms: %.2f x (goal <= 1.3)\n", g_walkMs[1],
                g_walkMs[0], g_walkMs[1] / g_walkMs[0]);
  benchmark::Shutdown();
  if (xvfb.state() != QProcess::NotRunning) {
    xvfb.terminate();
    xvfb.waitForFinished(5000);
  }
  return 0;
}
