// 100 000 points carried the way the workflows carry them (a preparation
// before every point), against a plain proj_trans loop over the same points:
//   "2000/6" -> a UTM system of the catalogue: national formulas to the pivot
//   "1992", then PROJ; baseline PROJ from the catalogue's "2000/6" to UTM.
//   "1992" -> "2000/7": the national formulas alone; baseline PROJ's
//   transverse Mercator between the same two definitions.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"

namespace rastrel {
namespace {

// Measures the throughput of two coordinate conversions twice each, once through the project's own
// engine and once through PROJ called directly. Both members of a pair read the same cached grid
// and add up the resulting northings, so they differ only in how a point is converted. main must
// load the catalogue before the benchmarks run, because system names are resolved through it. The
// reporter then collects the speeds, from which main prints one engine-to-PROJ ratio per pair.
const QString kUtm = QStringLiteral("#WGS84/UTM34N");  // disabled for recognition, still usable

struct Point {
  double north, east;
};

// A 400 × 250 grid (100 000 points) over a rectangle.
std::vector<Point> Grid(double n1, double e1, double n2, double e2) {
  std::vector<Point> pts;
  constexpr int kRows = 400, kColumns = 250;
  pts.reserve(kRows * kColumns);
  // Dividing by the count minus one puts the last row and column exactly on the far edges: over
  // 5500000 to 6000000, row 0 gives 5500000 and row 399 gives 6000000, about 1253 m apart.
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j)
      pts.push_back({n1 + (n2 - n1) * i / (kRows - 1), e1 + (e2 - e1) * j / (kColumns - 1)});
  return pts;
}

// The static is filled on the first call, while the benchmark's arguments are evaluated, so
// building the grid never falls inside a timed loop.
const std::vector<Point>& Zone6Points() {
  static const auto pts = Grid(5500000, 6400000, 6000000, 6600000);
  return pts;
}
const std::vector<Point>& Points1992() {
  static const auto pts = Grid(200000, 550000, 700000, 800000);
  return pts;
}

void PlainProj(benchmark::State& state, const QString& from, const QString& to, const std::vector<Point>& pts) {
  QString source, target;
  FindSystemDefinition(from, &source);
  FindSystemDefinition(to, &target);
  PJ_CONTEXT* ctx = proj_context_create();
  // Without "+type=crs" PROJ reads a "+proj" string as a bare operation and not as a coordinate
  // system.
  PJ* raw = proj_create_crs_to_crs(ctx, (source + " +type=crs").toLatin1().constData(),
                                   (target + " +type=crs").toLatin1().constData(), nullptr);
  // Normalizing fixes the axis order to easting, northing whatever the definitions say. It returns
  // a new object, so raw is destroyed separately.
  PJ* p = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  if (raw) proj_destroy(raw);
  if (!p) {
    state.SkipWithError("PROJ could not create the transformation");
    proj_context_destroy(ctx);
    return;
  }
  for (auto _ : state) {
    double sum = 0;
    // HUGE_VAL means no time is given. After normalization xy.y is the northing, the same value
    // that Engine sums.
    for (const Point& pt : pts) sum += proj_trans(p, PJ_FWD, proj_coord(pt.east, pt.north, 0, HUGE_VAL)).xy.y;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(pts.size()));
  proj_destroy(p);
  proj_context_destroy(ctx);
}

void Engine(benchmark::State& state, const QString& from, const QString& to, const std::vector<Point>& pts) {
  SetAutoAngles(true);
  for (auto _ : state) {
    double sum = 0;
    // Prepared inside the timed loop but once per pass, so its cost is spread over the whole grid;
    // PlainProj does its set-up before timing starts.
    const TPreparedTransform transform = PrepareTransform(from, to, true);
    if (!transform.Valid()) {
      state.SkipWithError("no route");
      return;
    }
    for (const Point& pt : pts) {
      // Carry works on local copies, which leaves the shared grid unchanged for later passes.
      double n = pt.north, e = pt.east;
      transform.Carry(n, e);
      sum += n;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(pts.size()));
}

void BM_PlainProj_2000_6_to_Utm(benchmark::State& s) { PlainProj(s, QStringLiteral("2000/6"), kUtm, Zone6Points()); }
void BM_Engine_2000_6_to_Utm(benchmark::State& s) { Engine(s, QStringLiteral("2000/6"), kUtm, Zone6Points()); }
void BM_PlainProjTmerc_1992_to_2000_7(benchmark::State& s) {
  PlainProj(s, QStringLiteral("1992"), QStringLiteral("2000/7"), Points1992());
}
void BM_Engine_1992_to_2000_7(benchmark::State& s) {
  Engine(s, QStringLiteral("1992"), QStringLiteral("2000/7"), Points1992());
}

BENCHMARK(BM_PlainProj_2000_6_to_Utm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Engine_2000_6_to_Utm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainProjTmerc_1992_to_2000_7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Engine_1992_to_2000_7)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace
}  // namespace rastrel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!rastrel::UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"))) {
    std::fprintf(stderr, "crs_bench: shipped catalogue not found\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* engine, const char* proj, const char* what, const char* goal) {
    const double e = reporter.Speed(engine), p = reporter.Speed(proj);
    // A missing speed prints no line, and p = 0 never reaches the division. With e = 3000000 and p
    // = 2000000 the ratio is 1.50; the goal is only printed, not checked.
    if (e <= 0 || p <= 0) return;
    std::printf("%-44s engine %.0f points/s, plain PROJ %.0f points/s, engine/PROJ speed %.2f (goal %s)\n", what,
                e, p, e / p, goal);
  };
  ratio("BM_Engine_2000_6_to_Utm", "BM_PlainProj_2000_6_to_Utm", "2000/6 -> UTM 34N (pivot + PROJ):", ">= 0.50");
  ratio("BM_Engine_1992_to_2000_7", "BM_PlainProjTmerc_1992_to_2000_7", "1992 -> 2000/7 (built-in):", ">= 1.00");
  benchmark::Shutdown();
  return 0;
}
