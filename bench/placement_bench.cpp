// Time per attached raster (no network; every attachment a file of its own,
// already on disk), for each identity of the reference host, with the ratio
// to the route's floor measured in the same run: the calls the route needs
// at the cost of one bare late-bound call to the same host, plus the fixed
// wait the route prescribes. Goal: at most 2 × the floor on every route.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/PrivateBus.h"
#include "bench/ReferenceHost.h"
#include "cadlink/Zentrio.h"
#include "placement/RasterAttach.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;

struct Identity {
  const char* name;
  TCadPlatform code;
  QStringList args;
  QString ready;  // ProgID, or "dde:" + service
  std::function<void(ZtState&)> tweak;
  // The floor of one raster: the bus calls the route needs (the reference
  // host's call log counts them) at the cost of a bare call, plus the fixed
  // wait the route prescribes (500 ms after a LISP file loaded over DDE,
  // 600 ms after an IntelliCAD command that is waited for).
  int calls = 1;
  int fixedWaitMs = 0;
};

QString g_folder;
// Every attachment of the run takes the next of the files made beforehand.
int g_next = 0;
constexpr int kFiles = 1200;

// "dde:Ustn" loses its four-character prefix and is looked up as the DDE service "Ustn"; a string
// without the prefix is taken as a ProgID.
QString BusNameOf(const QString& ready) {
  return ready.startsWith(QLatin1String("dde:")) ? hostbus::DdeServiceBusName(ready.mid(4)) : hostbus::ProgIdBusName(ready);
}

// A raster of the rectangle walk: a file of its own per attachment, the
// image already on disk.
TRas Raster(int i) {
  const QString path = g_folder + QStringLiteral("/orto_%1.png").arg(g_next++);
  TRas r;
  r.FileName = path;
  r.X = 6449587.487863405L + 500.0L * (i % 16);
  r.Y = 5799946.918726219L + 500.0L * (i / 16);
  r.Width = r.Height = 500.241219102L;
  r.Rotation = 0.013818143957L;
  r.PixelWidth = r.PixelHeight = 64;
  return r;
}

void BM_Attach(benchmark::State& state, const Identity& id) {
  QProcess host;
  const QString bus = BusNameOf(id.ready);
  if (!bench::StartHost(host, id.args, bus)) {
    state.SkipWithError("rastrel-cadhost did not start");
    return;
  }
  bench::SetUpLink(id.code);
  if (id.tweak) id.tweak(Zt());
  // Held open, as a rectangle walk holds it.
  const bool opened = ztConnect();
  // The floor: one bare call to the same host.
  const hostbus::ObjectRef test{bus, QStringLiteral("/test")};
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) hostbus::Invoke(test, QStringLiteral("PendingPrompt"));
  const double callUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 50;
  int i = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TRas r = Raster(i++);
    if (placement::AttachToOpenDrawing(r) != 1) ++failed;
  }
  const double perRasterUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / std::max(1, i);
  if (opened) ztDisconnect();
  ztShutdown();
  if (failed) state.SkipWithError("an attachment failed");
  const double floorUs = id.calls * callUs + id.fixedWaitMs * 1000.0;
  state.counters["ms_per_raster"] = perRasterUs / 1000.0;
  state.counters["x_bare_call"] = perRasterUs / callUs;
  state.counters["floor_ms"] = floorUs / 1000.0;
  state.counters["x_floor"] = perRasterUs / floorUs;
  std::printf("%-26s %9.3f ms per raster, floor %d calls + %d ms = %8.3f ms, ratio %.2f (goal <= 2)\n", id.name,
              perRasterUs / 1000.0, id.calls, id.fixedWaitMs, floorUs / 1000.0, perRasterUs / floorUs);
  bench::StopHost(host);
}

const QList<Identity>& Identities() {
  static const QList<Identity> list{
      {"acad_automation", 12, {"--platform", "acad"}, "AutoCAD.Application", nullptr, 4},
      {"acad_dde_vba",
       12,
       {"--platform", "acad", "--no-automation"},
       "dde:AutoCAD.R24.DDE",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = true;
       },
       4},
      {"acad_dde_lisp",
       12,
       {"--platform", "acad", "--no-automation"},
       "dde:AutoCAD.R24.DDE",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = false;
       },
       2,
       500},
      {"icad_points_dxf",
       21,
       {"--platform", "icad", "--point-objects", "on"},
       "ICAD.Application",
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = true;
       },
       12},
      {"icad_nopoints_dxf_block",
       21,
       {"--platform", "icad", "--point-objects", "off", "--no-import"},
       "ICAD.Application",
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = true;
       },
       20,
       600},
      {"icad_object_model",
       21,
       {"--platform", "icad"},
       "ICAD.Application",
       [](ZtState& z) {
         z.settings.useVbaMacro = false;
         z.settings.icadUseDxf = false;
       },
       4},
      {"ustn_v8_automation",
       2,
       {"--platform", "ustn-v8"},
       "MicroStationDGN.Application",
       [](ZtState& z) { z.settings.useAxAuto = true; },
       9},
      {"ustn_v8_vba",
       2,
       {"--platform", "ustn-v8", "--no-automation"},
       "dde:Ustn",
       [](ZtState& z) {
         z.settings.useAxAuto = false;
         z.settings.useVbaMacro = true;
       },
       4},
      {"ustn_v7_basic", 1, {"--platform", "ustn-v7"}, "MicroStation.Application", nullptr, 2},
      {"tcad", 31, {"--platform", "tcad"}, "TurboCAD.Application", nullptr, 6},
      {"dcad_macro",
       41,
       {"--platform", "dcad"},
       "DesignCAD.Application",
       [](ZtState& z) { z.dcadMacrosUnusable = false; },
       5},
      {"corel", 60, {"--platform", "corel"}, "CorelDRAW.Application.15", nullptr, 11},
  };
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus or in the user's folders.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  QTemporaryDir home;
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_folder = home.path() + QStringLiteral("/rasters");
  QDir().mkpath(g_folder);
  for (int i = 0; i < kFiles; ++i) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 5 % 360, 200, 200));
    image.save(g_folder + QStringLiteral("/orto_%1.png").arg(i));
  }
  for (const Identity& id : Identities())
    benchmark::RegisterBenchmark(id.name, [&id](benchmark::State& s) { BM_Attach(s, id); })
        ->Iterations(id.code == 1 ? 10 : 40)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
