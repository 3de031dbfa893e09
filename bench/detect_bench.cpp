// Detection: how long ztEnsureInit takes to find each identity of the
// reference host (detection window ticks, probes, set-up), against the bare
// look-up of the host's name on the bus in the same run. The detection
// window waits nine 100 ms ticks before its first try and one tick per
// platform before the one found, so the fixed pauses dominate: the figures
// show by how much.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "bench/PrivateBus.h"
#include "cadlink/Zentrio.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;

struct Identity {
  const char* name;
  QStringList args;
  QString progId;  // for the bare look-up
  bool dde = false;
};

const std::vector<Identity>& Identities() {
  static const std::vector<Identity> ids{
      {"ustn-v8", {"--platform", "ustn-v8"}, "MicroStationDGN.Application"},
      {"ustn-v7", {"--platform", "ustn-v7", "--version", "07.01.00.00"}, "MicroStation.Application"},
      {"icad", {"--platform", "icad", "--app-name", "progeCAD"}, "ICAD.Application"},
      {"acad", {"--platform", "acad"}, "AutoCAD.Application"},
      {"acad-r14", {"--platform", "acad-r14"}, "AutoCAD.R14.DDE", true},
      {"dcad", {"--platform", "dcad"}, "DesignCAD.Application"},
      {"tcad", {"--platform", "tcad"}, "TurboCAD.Application"},
      {"corel", {"--platform", "corel"}, "CorelDRAW.Application"},
  };
  return ids;
}

double g_bareUs = 0;

void ResetLink() {
  ztShutdown();
  ztResetState();
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  ztUi().showError = [] {};
  ztUi().askCreationRetry = [] { return false; };
}

void BM_Detect(benchmark::State& state, const Identity& id) {
  QProcess host;
  QStringList args = id.args;
  args << "--no-window" << "--no-interactive";
  host.start(QStringLiteral(CADHOST_PROGRAM), args);
  auto present = [&] {
    return id.dde ? hostbus::DdeConnect(id.progId, "SYSTEM").has_value() : !hostbus::GetActiveObject(id.progId).IsNull();
  };
  for (int i = 0; i < 250 && !present(); ++i) QThread::msleep(20);
  if (!present()) {
    state.SkipWithError("host did not start");
    return;
  }
  // The bare look-up: what the bus alone costs to find the host.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) present();
  g_bareUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 100;
  bool found = true;
  double totalMs = 0;
  for (auto _ : state) {
    ResetLink();
    const auto s = std::chrono::steady_clock::now();
    ztEnsureInit();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
    found = found && Zt().platform != 0;
  }
  if (!found) state.SkipWithError("not detected");
  const double ms = totalMs / double(state.iterations());
  state.counters["detect_ms"] = ms;
  state.counters["bare_lookup_us"] = g_bareUs;
  state.counters["x_bare_lookup"] = ms * 1000.0 / g_bareUs;
  state.counters["code"] = Zt().platform;
  ::kill(pid_t(host.processId()), SIGKILL);
  host.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus: start again inside a private one.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.path() + "/etc"));
  qputenv("RASTREL_EXCHANGE_DIR", QFile::encodeName(home.path() + "/exchange"));
  QCoreApplication app(argc, argv);
  SetProgramPathForTesting(QFileInfo(QStringLiteral(CADHOST_PROGRAM)).absolutePath() + "/rastrel");
  for (const Identity& id : Identities())
    benchmark::RegisterBenchmark((std::string("BM_Detect/") + id.name).c_str(),
                                 [&id](benchmark::State& s) { BM_Detect(s, id); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
