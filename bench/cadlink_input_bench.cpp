// The time the link adds to a point request: ztGetPoint on a host whose
// clicks are scripted in advance, against the bare host-bus call that asks
// the same host for a point, per family. Printed as link time / bare time.
// Routes that hand the answer over in an exchange file (LISP over DDE,
// MicroStation BASIC macros) pace themselves with the link's fixed pauses
// and polls; their absolute times are printed too.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <map>
#include <signal.h>
#include <unistd.h>

#include "bench/PrivateBus.h"
#include "bench/RatioReporter.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/Platforms.h"
#include "cadlink/ZtInput.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel;
using hostbus::ObjectRef;

// Filled in main before a host starts. Each Host gets it as --tmpdir and main exports the same
// path as RASTREL_EXCHANGE_DIR, so both sides use one folder.
QString g_exchange;

// One row of the comparison: how to start the host, how to set up the link for it and how to ask
// it directly. The name ties the registered benchmarks to the lookup of their speeds in main, so
// it must be unique.
struct Family {
  std::string name;
  QString platform;   // host identity
  QString progId;     // ready name (a DDE service when dde)
  bool dde = false;
  TCadPlatform code = 0;
  bool automation = true;
  int iterations = 200;
  // The bare call asking the host for one point; empty when the family has
  // no such call (its baseline is then another family's).
  std::function<bool(const QString& service)> bare;
};

// Options for the bare calls: a point request may stay open until the host has an answer, and with
// retryBusy off a refusal shows up as a failed request.
hostbus::CallOptions Unlimited() {
  hostbus::CallOptions o;
  o.timeoutMs = hostbus::kNoTimeout;
  o.retryBusy = false;
  return o;
}

// The point may come back as a list of doubles or as an object; either counts as an answer, and
// the coordinates themselves are not looked at.
bool BareUtilityGetPoint(const QString& service) {
  const auto r = hostbus::Invoke(ObjectRef{service, QStringLiteral("/app/doc1/utility")}, QStringLiteral("GetPoint"), {}, Unlimited());
  QList<double> d;
  return r.Ok() && (hostbus::ToDoubles(r.value, &d) || r.IsObject());
}

bool BareUstnGetInput(const QString& service) {
  const auto r = hostbus::Invoke(ObjectRef{service, QStringLiteral("/app/cadinputqueue")}, QStringLiteral("GetInput"), {3, 2}, Unlimited());
  return r.Ok() && r.IsObject();
}

// The drawing is looked up anew for each request, so that lookup is part of the bare time.
bool BareTcadPick(const QString& service) {
  const ObjectRef drawing = hostbus::GetProperty(ObjectRef{service, QStringLiteral("/app")}, QStringLiteral("ActiveDrawing")).Object();
  return hostbus::Invoke(drawing, QStringLiteral("PickInteractive"), {0, 0, 0, 0, 0, 0, 0}, Unlimited()).IsObject();
}

bool BareDcadPoint(const QString& service) {
  const ObjectRef doc = hostbus::GetProperty(ObjectRef{service, QStringLiteral("/app")}, QStringLiteral("ActiveDocument")).Object();
  const ObjectRef points = hostbus::GetProperty(doc, QStringLiteral("CmdPoints")).Object();
  return hostbus::Invoke(points, QStringLiteral("GetUserPoint"), {0.0, 0.0, 0.0}, Unlimited()).value.toBool();
}

// A false result means success here, the opposite of BareDcadPoint, where true does.
bool BareCorelClick(const QString& service) {
  const ObjectRef doc = hostbus::GetProperty(ObjectRef{service, QStringLiteral("/app")}, QStringLiteral("ActiveDocument")).Object();
  const auto r = hostbus::Invoke(doc, QStringLiteral("GetUserClick"), {0.0, 0.0, 0, 10, 0, 2}, Unlimited());
  return r.Ok() && !r.value.toBool();
}

// The rows for the file routes switch automation off and run 8 requests instead of 200, since
// their pauses make each one slow. An empty last member leaves the family without a bare
// benchmark.
std::vector<Family> Families() {
  return {
      {"acad_automation", "acad", "AutoCAD.Application", false, cad::kAcad, true, 200, BareUtilityGetPoint},
      {"icad", "icad", "ICAD.Application", false, cad::kIcad, true, 200, BareUtilityGetPoint},
      {"ustn_v8_input_queue", "ustn-v8", "MicroStationDGN.Application", false, cad::kUstn8, true, 200, BareUstnGetInput},
      {"tcad", "tcad", "TurboCAD.Application", false, cad::kTcad, true, 200, BareTcadPick},
      {"dcad", "dcad", "DesignCAD.Application", false, cad::kDcad, true, 200, BareDcadPoint},
      {"corel", "corel", "CorelDRAW.Application.15", false, cad::kCorel, true, 200, BareCorelClick},
      // File routes: the bare call is the same host's automation point call.
      {"acad_lisp_dde", "acad", "AutoCAD.Application", false, cad::kAcad, false, 8, BareUtilityGetPoint},
      {"acad_r14_lisp", "acad-r14", "AutoCAD.R14.DDE", true, cad::kAcadR14, false, 8, {}},
      {"ustn_v8_macro_dde", "ustn-v8", "MicroStationDGN.Application", false, cad::kUstn8, false, 8, BareUstnGetInput},
      {"ustn_v7_macro", "ustn-v7", "MicroStation.Application", false, cad::kUstn7, false, 8, {}},
  };
}

// One host process for one benchmark run: started by the constructor and killed by the destructor,
// which also runs when the benchmark returns early. Clicks left over in one run therefore cannot
// reach the next.
class Host {
 public:
  explicit Host(const Family& f) {
    process_.start(QStringLiteral(CADHOST_PROGRAM),
                   {QStringLiteral("--platform"), f.platform, QStringLiteral("--no-window"), QStringLiteral("--no-interactive"),
                    QStringLiteral("--input-timeout"), QStringLiteral("20"), QStringLiteral("--tmpdir"), g_exchange});
    service_ = f.dde ? hostbus::DdeServiceBusName(f.progId) : hostbus::ProgIdBusName(f.progId);
    // Polls until the host answers: 500 rounds with a 20 ms pause give it at least 10 seconds. A
    // DDE family may be found by either of the two ways.
    for (int i = 0; i < 500; ++i) {
      if (!hostbus::GetActiveObject(f.progId).IsNull() || (f.dde && hostbus::DdeConnect(f.progId, QStringLiteral("SYSTEM"))))
        return;
      QThread::msleep(20);
    }
    // Reached only when no round found the host; the empty name is what Up() reports as a failed
    // start.
    service_.clear();
  }
  ~Host() {
    // processId() is 0 when no process is running, and kill() with 0 would signal our own process
    // group.
    if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGKILL);
    // Waits for the end because the next run may look for a host under the same name and must not
    // find this one.
    process_.waitForFinished(5000);
  }
  bool Up() const { return !service_.isEmpty(); }
  const QString& service() const { return service_; }
  void Clicks(int n) {
    QString script;
    for (int i = 0; i < n; ++i) script += QStringLiteral("point 500000 5600000;");
    hostbus::Invoke(ObjectRef{service_, QStringLiteral("/test")}, QStringLiteral("QueueInput"), {script});
  }

 private:
  QProcess process_;
  QString service_;
};

// The link's state and hooks are global and outlive a benchmark, so both are reset first and the
// family's values are set afterwards.
void LinkTo(const Family& f) {
  ztResetState();
  ztResetUi();
  // Answers 0 at once, so a wait of the link needs neither a window nor a user.
  ztUi().wait = [](TWaitModel&) { return 0; };
  Zt().platform = f.code;
  Zt().settings.useAxAuto = f.automation;
  Zt().displayName = ztPlatformName(f.code);
  Zt().cancelPrefix = f.code == cad::kIcad ? QStringLiteral("^C^C") : QStringLiteral("(command)\r");
}

void RunLink(benchmark::State& state, const Family& f) {
  Host host(f);
  if (!host.Up()) return state.SkipWithError("host did not start");
  LinkTo(f);
  // The clicks are queued before the timing starts, which works because the iteration count is
  // fixed at registration: 200 requests get 202 clicks.
  host.Clicks(int(state.max_iterations) + 2);
  bool ok = true;
  // The request stands before "&& ok" on purpose: the other way round, one failure would skip all
  // later requests and the loop would time empty rounds.
  for (auto _ : state) ok = ztGetPoint(QStringLiteral("Wskaż punkt")).status == 1 && ok;
  if (!ok) state.SkipWithError("a point request failed");
  state.SetItemsProcessed(state.iterations());
}

// Needs a family whose bare call is set, since calling an empty std::function throws; main
// registers this benchmark only for those.
void RunBare(benchmark::State& state, const Family& f) {
  Host host(f);
  if (!host.Up()) return state.SkipWithError("host did not start");
  host.Clicks(int(state.max_iterations) + 2);
  bool ok = true;
  for (auto _ : state) ok = f.bare(host.service()) && ok;
  if (!ok) state.SkipWithError("a bare call failed");
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus: start again inside a private one.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  // Must come before the application object, which chooses its platform plugin when it is
  // constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir folder;  // mode 0700: the link accepts it as its exchange folder
  g_exchange = folder.path();
  qputenv("RASTREL_EXCHANGE_DIR", g_exchange.toLocal8Bit());
  const std::vector<Family> families = Families();
  for (const Family& f : families) {
    // Real time is measured because a request is largely spent waiting for another process, which
    // our own CPU time would not show. The lambda keeps its own copy of the family.
    benchmark::RegisterBenchmark(("link/" + f.name).c_str(), [f](benchmark::State& s) { RunLink(s, f); })
        ->Iterations(f.iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (f.bare)
      benchmark::RegisterBenchmark(("bare/" + f.name).c_str(), [f](benchmark::State& s) { RunBare(s, f); })
          ->Iterations(f.iterations)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nPoint request, link time / bare host-bus time (per request):\n");
  for (const Family& f : families) {
    const double link = reporter.Speed("link/" + f.name);
    const double bare = f.bare ? reporter.Speed("bare/" + f.name) : 0;
    // Speed() gives 0 for a benchmark that has no result, such as one left out by a filter on the
    // command line; it gets no row, and the divisions below never see a zero.
    if (link <= 0) continue;
    // Speeds are requests per second, so the ratio of the times is the inverse ratio of the
    // speeds: link 50 and bare 200 give 20 ms, 5 ms and 200 / 50 = 4.0.
    if (bare > 0)
      std::printf("  %-22s link %8.2f ms  bare %7.2f ms  ratio %7.1f\n", f.name.c_str(), 1000 / link, 1000 / bare, bare / link);
    else
      std::printf("  %-22s link %8.2f ms  (no bare point call on this host)\n", f.name.c_str(), 1000 / link);
  }
  return 0;
}
