// Latency of the host bus: a property get, a call returning an object and a
// point, each 10 000 calls to a real rastrel-cadhost, with median and 99th
// percentile; the baseline is a bare round trip to the bus daemon in the
// same process (the floor under every call).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "bench/PrivateBus.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"

namespace {

using namespace rastrel::hostbus;

// Passed to Iterations() as well, so each benchmark collects exactly this many samples, and the
// space reserved in Measure is enough.
constexpr int kCalls = 10000;
constexpr int kWarmUp = 200;
// Stays 0 until the daemon benchmark has run; when a filter leaves that one out, the others report
// no x_daemon.
double g_baselineMedianUs = 0;
ObjectRef g_app, g_modelSpace, g_image;

// Times each call on its own and keeps the samples, since percentiles need the whole distribution
// and not just a mean. The warm-up calls are neither timed nor checked.
void Measure(benchmark::State& state, const std::function<bool()>& call, bool baseline = false) {
  for (int i = 0; i < kWarmUp; ++i) call();
  std::vector<double> us;
  us.reserve(kCalls);
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The call stands on the left of &&, so one failure does not short-circuit the calls after it.
    ok = call() && ok;
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  if (!ok) state.SkipWithError("a call failed");
  std::sort(us.begin(), us.end());
  const double median = us[us.size() / 2];
  // With 10 000 sorted samples the index is 9900, which leaves 99 slower ones above it; the min
  // keeps the index inside the vector.
  const double p99 = us[std::min(us.size() - 1, size_t(us.size() * 0.99))];
  // Stored before the ratio is worked out, so the baseline reports an x_daemon of 1.
  if (baseline) g_baselineMedianUs = median;
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = us.back();
  if (g_baselineMedianUs > 0) state.counters["x_daemon"] = median / g_baselineMedianUs;
}

// GetId is answered by the bus daemon itself, so no host process takes part in this round trip.
void BM_DaemonRoundTrip(benchmark::State& state) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
  Measure(state, [&] { return bus.call(ping, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage; }, true);
}

void BM_GetProperty(benchmark::State& state) {
  Measure(state, [] { return GetProperty(g_app, QStringLiteral("Name")).Ok(); });
}

void BM_CallReturningObject(benchmark::State& state) {
  Measure(state, [] { return Invoke(g_modelSpace, QStringLiteral("Item"), {0}).IsObject(); });
}

// The timed span includes unpacking the reply into doubles, and a reply without exactly three
// coordinates counts as a failed call.
void BM_GetPoint(benchmark::State& state) {
  Measure(state, [] {
    QList<double> xyz;
    return ToDoubles(GetProperty(g_image, QStringLiteral("Origin")).value, &xyz) && xyz.size() == 3;
  });
}

// Registered first because the later benchmarks divide by the median it leaves behind.
BENCHMARK(BM_DaemonRoundTrip)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetProperty)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallReturningObject)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPoint)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Never on the user's bus: start again inside a private one.
  rastrel::bench::EnsurePrivateBus(argc, argv);
  // Qt reads this when the application object is built, so it has to be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir folder;
  const QString png = folder.path() + QStringLiteral("/b.png");
  QImage(64, 32, QImage::Format_RGB32).save(png);
  QProcess host;
  host.start(QStringLiteral(CADHOST_PROGRAM), {QStringLiteral("--platform"), QStringLiteral("acad"), QStringLiteral("--no-window"),
                                               QStringLiteral("--no-interactive"), QStringLiteral("--tmpdir"), folder.path()});
  // Gives the host 250 tries with 20 ms between them, about 5 s plus the time of the calls.
  for (int i = 0; i < 250 && GetActiveObject(QStringLiteral("AutoCAD.Application")).IsNull(); ++i) QThread::msleep(20);
  g_app = GetActiveObject(QStringLiteral("AutoCAD.Application"));
  if (g_app.IsNull()) {
    fprintf(stderr, "rastrel-cadhost did not start\n");
    return 1;
  }
  g_modelSpace = ObjectRef{g_app.service, QStringLiteral("/app/doc1/modelspace")};
  g_image = Invoke(g_modelSpace, QStringLiteral("AddImage"), {png, PointValue(1, 2, 0), 1.0, 0.0}).Object();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A process id of 0 means no running host, and kill(0, ...) would signal this benchmark's own
  // process group.
  if (host.processId() > 0) ::kill(pid_t(host.processId()), SIGKILL);
  host.waitForFinished(5000);
  return 0;
}
