// Time per attached raster, files reused (no network), for each identity of
// the reference host, with the ratio to one bare late-bound call to the same
// host measured in the same run (the floor under every attachment).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include "bench/PrivateBus.h"
#include "cadlink/Zentrio.h"
#include "placement/RasterAttach.h"
#include "platform/ExchangeFolder.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;

// One way of reaching the host: args start it, ready names the bus name to wait for, code goes
// into the link state as its platform, and tweak, which may be empty, then picks the route through
// the settings.
struct Identity {
  const char* name;
  TCadPlatform code;
  QStringList args;
  QString ready;  // ProgID, or "dde:" + service
  std::function<void(ZtState&)> tweak;
};

QString g_folder;

// "dde:Ustn" loses its four-character prefix and is looked up as the DDE service "Ustn"; a string
// without the prefix is taken as a ProgID.
QString BusNameOf(const QString& ready) {
  return ready.startsWith(QLatin1String("dde:")) ? hostbus::DdeServiceBusName(ready.mid(4)) : hostbus::ProgIdBusName(ready);
}

// Polls with a real call, so success means that the host answers and not merely that its name is
// on the bus. It gives up after 500 tries 20 ms apart, at least 10 s.
bool WaitForName(const QString& busName) {
  for (int i = 0; i < 500; ++i) {
    if (hostbus::Invoke(hostbus::ObjectRef{busName, QStringLiteral("/test")}, QStringLiteral("PendingPrompt")).Ok())
      return true;
    QThread::msleep(20);
  }
  return false;
}

// A raster of the rectangle walk: a fresh file name per attachment, the
// image already on disk.
TRas Raster(int i) {
  // Names repeat after 64, the number of images main writes. The iteration counts used here, 10
  // and 40, stay below that, so no file comes up twice within one benchmark.
  const QString path = g_folder + QStringLiteral("/orto_%1.png").arg(i % 64);
  TRas r;
  r.FileName = path;
  // Sixteen rasters to a row, 500 units apart: i = 17 gives column 1 of row 1, so both X and Y
  // move by 500. The width of 500.24 makes neighbours overlap slightly.
  r.X = 6449587.487863405L + 500.0L * (i % 16);
  r.Y = 5799946.918726219L + 500.0L * (i / 16);
  r.Width = r.Height = 500.241219102L;
  r.Rotation = 0.013818143957L;
  r.PixelWidth = r.PixelHeight = 64;
  return r;
}

// Starts a host of its own for the identity, so no drawing or link state carries over from the
// previous benchmark. The link is set up, the bare call is timed, and then the attachments are.
void BM_Attach(benchmark::State& state, const Identity& id) {
  QProcess host;
  QStringList args = id.args;
  args << QStringLiteral("--no-window") << QStringLiteral("--no-interactive");
  host.start(QStringLiteral(CADHOST_PROGRAM), args);
  const QString bus = BusNameOf(id.ready);
  if (!WaitForName(bus)) {
    state.SkipWithError("rastrel-cadhost did not start");
    return;
  }
  ztResetState();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  Zt().platform = id.code;
  // This runs before the tweak. If it succeeds, the link is closed again so that ztConnect below
  // opens it with the tweaked settings in place.
  if (ztInitLink()) ztDisconnect();
  if (id.tweak) id.tweak(Zt());
  // Held open, as a rectangle walk holds it.
  const bool opened = ztConnect();
  // The floor: one bare call to the same host.
  const hostbus::ObjectRef test{bus, QStringLiteral("/test")};
  // The mean of 50 calls in callUs, the divisor of x_bare_call; it is taken before the
  // attachments, while the drawing is still empty of them.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) hostbus::Invoke(test, QStringLiteral("PendingPrompt"));
  const double callUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 50;
  // i numbers the rasters and afterwards serves as the divisor of the mean, where max(1, i) guards
  // against a loop that never ran.
  int i = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TRas r = Raster(i++);
    // Failures are counted instead of ending the loop, so the link and the host are still shut
    // down in order before the error is reported.
    if (placement::AttachToOpenDrawing(r) != 1) ++failed;
  }
  const double perRasterUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / std::max(1, i);
  // The link is closed and shut down while the host is still alive to answer; the kill comes last.
  if (opened) ztDisconnect();
  ztShutdown();
  if (failed) state.SkipWithError("an attachment failed");
  state.counters["ms_per_raster"] = perRasterUs / 1000.0;
  // With 3000 us per raster and 200 us per bare call, this gives 15, next to 3 ms per raster.
  state.counters["x_bare_call"] = perRasterUs / callUs;
  // The id is 0 once the host has exited, and kill with 0 would hit the benchmark's own process
  // group.
  if (host.processId() > 0) ::kill(pid_t(host.processId()), SIGKILL);
  host.waitForFinished(5000);
}

// Several rows share a platform code and differ in host switches and settings, so they time
// different routes to the same program: code 12 appears three times. Rows started with
// --no-automation wait for a DDE name instead of a ProgID.
const QList<Identity>& Identities() {
  static const QList<Identity> list{
      {"acad_automation", 12, {"--platform", "acad"}, "AutoCAD.Application", nullptr},
      {"acad_dde_vba", 12, {"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE",
       [](ZtState& z) { z.settings.useAxAuto = false; z.settings.useVbaMacro = true; }},
      {"acad_dde_lisp", 12, {"--platform", "acad", "--no-automation"}, "dde:AutoCAD.R24.DDE",
       [](ZtState& z) { z.settings.useAxAuto = false; z.settings.useVbaMacro = false; }},
      {"icad_points_dxf", 21, {"--platform", "icad", "--point-objects", "on"}, "ICAD.Application",
       [](ZtState& z) { z.settings.useVbaMacro = false; z.settings.icadUseDxf = true; }},
      {"icad_nopoints_dxf_block", 21, {"--platform", "icad", "--point-objects", "off", "--no-import"}, "ICAD.Application",
       [](ZtState& z) { z.settings.useVbaMacro = false; z.settings.icadUseDxf = true; }},
      {"icad_object_model", 21, {"--platform", "icad"}, "ICAD.Application",
       [](ZtState& z) { z.settings.useVbaMacro = false; z.settings.icadUseDxf = false; }},
      {"ustn_v8_automation", 2, {"--platform", "ustn-v8"}, "MicroStationDGN.Application",
       [](ZtState& z) { z.settings.useAxAuto = true; }},
      {"ustn_v8_vba", 2, {"--platform", "ustn-v8", "--no-automation"}, "dde:Ustn",
       [](ZtState& z) { z.settings.useAxAuto = false; z.settings.useVbaMacro = true; }},
      {"ustn_v7_basic", 1, {"--platform", "ustn-v7"}, "MicroStation.Application", nullptr},
      {"tcad", 31, {"--platform", "tcad"}, "TurboCAD.Application", nullptr},
      {"dcad_macro", 41, {"--platform", "dcad"}, "DesignCAD.Application", [](ZtState& z) { z.dcadMacrosUnusable = false; }},
      {"corel", 60, {"--platform", "corel"}, "CorelDRAW.Application.15", nullptr},
  };
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus or in the user's folders.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  // Holds the images and the private home for the whole run; its destructor deletes them, so it
  // must outlive the benchmarks.
  QTemporaryDir home;
  rastrel::bench::UsePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  // applicationDirPath needs the application object, so this cannot move above it.
  SetProgramPathForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/rastrel"));
  g_folder = home.path() + QStringLiteral("/rasters");
  QDir().mkpath(g_folder);
  // The count must match the % 64 in Raster, and the image size its PixelWidth and PixelHeight.
  // The hue ends at 63 * 5 = 315, within the range of fromHsv.
  for (int i = 0; i < 64; ++i) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 5, 200, 200));
    image.save(g_folder + QStringLiteral("/orto_%1.png").arg(i));
  }
  // The lambda keeps a reference to the row and runs only later; this holds because the list is
  // static and is not changed.
  for (const Identity& id : Identities())
    benchmark::RegisterBenchmark(id.name, [&id](benchmark::State& s) { BM_Attach(s, id); })
        ->Iterations(id.code == 1 ? 10 : 40)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
