// 100 000 points carried the way the workflows carry them (one preparation
// for all the points of a run, made inside each measured pass), against a
// plain proj_trans loop over the same points:
//   "2000/6" -> a UTM system of the catalogue: national formulas to the pivot
//   "1992", then PROJ; baseline PROJ from the catalogue's "2000/6" to UTM.
//   "1992" -> "2000/7": the national formulas alone; baseline PROJ's
//   transverse Mercator between the same two definitions.
// Then whole processes on 1 000 000 points: `rastrel-cli transform 1992
// 2000/6` against `cs2cs` between the catalogue's two definitions, each
// reading the points from a file and writing 4 decimals.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"

namespace rastrel {
namespace {

const QString kUtm = QStringLiteral("#WGS84/UTM34N");  // disabled for recognition, still usable

struct Point {
  double north, east;
};

// A 400 × 250 grid (100 000 points) over a rectangle.
std::vector<Point> Grid(double n1, double e1, double n2, double e2) {
  std::vector<Point> pts;
  constexpr int kRows = 400, kColumns = 250;
  pts.reserve(kRows * kColumns);
  // Dividing by one less than the count puts points on both edges: row 0 lies on n1 and row 399 on
  // n2. The product with i is already a double, so the division keeps its fraction.
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j)
      pts.push_back({n1 + (n2 - n1) * i / (kRows - 1), e1 + (e2 - e1) * j / (kColumns - 1)});
  return pts;
}

// The grid is built on the first call and then shared. Callers pass it as an argument, so building
// it falls outside the measured loop. The eastings reach 100 km to either side of 6500000, the
// false easting of "2000/6".
const std::vector<Point>& Zone6Points() {
  static const auto pts = Grid(5500000, 6400000, 6000000, 6600000);
  return pts;
}
const std::vector<Point>& Points1992() {
  static const auto pts = Grid(200000, 550000, 700000, 800000);
  return pts;
}

// The baseline: one PROJ object is made before the loop, so only the calls per point are timed,
// while Engine also pays for its preparation in each pass.
void PlainProj(benchmark::State& state, const QString& from, const QString& to, const std::vector<Point>& pts) {
  QString source, target;
  FindSystemDefinition(from, &source);
  FindSystemDefinition(to, &target);
  PJ_CONTEXT* ctx = proj_context_create();
  // Without "+type=crs" PROJ would read a "+proj" string as a conversion and not as a coordinate
  // system.
  PJ* raw = proj_create_crs_to_crs(ctx, (source + " +type=crs").toLatin1().constData(),
                                   (target + " +type=crs").toLatin1().constData(), nullptr);
  // Normalizing fixes the axis order to easting first, which the proj_coord call below relies on.
  // It returns a new object, so the raw one is destroyed separately.
  PJ* p = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  if (raw) proj_destroy(raw);
  if (!p) {
    state.SkipWithError("PROJ could not create the transformation");
    proj_context_destroy(ctx);
    return;
  }
  for (auto _ : state) {
    double sum = 0;
    // HUGE_VAL as the time means that no time is given. Summing the northings gives DoNotOptimize
    // a value that depends on every point, so the calls cannot be optimized away.
    for (const Point& pt : pts) sum += proj_trans(p, PJ_FWD, proj_coord(pt.east, pt.north, 0, HUGE_VAL)).xy.y;
    benchmark::DoNotOptimize(sum);
  }
  // Counting points and not passes makes items_per_second a speed in points per second, the
  // counter RatioReporter keeps.
  state.SetItemsProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(pts.size()));
  proj_destroy(p);
  proj_context_destroy(ctx);
}

void Engine(benchmark::State& state, const QString& from, const QString& to, const std::vector<Point>& pts) {
  SetAutoAngles(true);
  for (auto _ : state) {
    double sum = 0;
    // Prepared once per pass and used for all its points, so with 100 000 points the set-up weighs
    // little in the figure but is still part of it.
    const TPreparedTransform transform = PrepareTransform(from, to, true);
    if (!transform.Valid()) {
      state.SkipWithError("no route");
      // SkipWithError does not leave the loop by itself, so the return is needed.
      return;
    }
    for (const Point& pt : pts) {
      // Carry changes its arguments in place. It gets copies because the grid is shared by later
      // passes and by the baseline.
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

// The function names are also the keys main looks up, so a renamed function needs its string there
// changed too. MinTime adds a "/min_time" suffix to the reported name, which Speed allows for.
BENCHMARK(BM_PlainProj_2000_6_to_Utm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Engine_2000_6_to_Utm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainProjTmerc_1992_to_2000_7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Engine_1992_to_2000_7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Seconds of the fastest of three runs of a program reading `input` and
// writing to a file; negative when it failed.
double WholeProcessSeconds(const QString& program, const QStringList& args, const QString& input,
                           const QString& output) {
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    QProcess p;
    p.setStandardInputFile(input);
    p.setStandardOutputFile(output);
    QElapsedTimer clock;
    clock.start();
    // The clock is already running here, so process start, reading, computing and writing all
    // count.
    p.start(program, args);
    // One failed run, or one longer than ten minutes, discards the whole measurement, including
    // earlier good runs.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    const double s = clock.elapsed() / 1000.0;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// Both programs get the same points, but in two files: rastrel-cli reads the northing first, cs2cs
// the easting.
void CompareWithCs2cs() {
  const QString cs2cs = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
  if (cs2cs.isEmpty()) {
    std::printf("cs2cs is not installed: rastrel-cli transform not compared\n");
    return;
  }
  QTemporaryDir work;
  const QString northEast = work.filePath(QStringLiteral("ne.txt")),
                eastNorth = work.filePath(QStringLiteral("en.txt"));
  {
    // The files live in a block of their own so that their destructors flush and close them before
    // the programs read them.
    QFile ne(northEast), en(eastNorth);
    if (!ne.open(QIODevice::WriteOnly) || !en.open(QIODevice::WriteOnly)) return;
    constexpr int kPoints = 1000000;
    // The quotient by 1000 is the row and the remainder the column. The odd step makes the
    // millimetres vary: row 999 has the northing 480000 + 999 * 20.000123, written as 499980.123.
    for (int i = 0; i < kPoints; ++i) {
      // A 1000 × 1000 grid of millimetre coordinates over 20 km.
      const double n = 480000 + (i / 1000) * 20.000123, e = 630000 + (i % 1000) * 20.000457;
      ne.write(QByteArray::number(n, 'f', 3) + ' ' + QByteArray::number(e, 'f', 3) + '\n');
      en.write(QByteArray::number(e, 'f', 3) + ' ' + QByteArray::number(n, 'f', 3) + '\n');
    }
  }
  const QString catalogue = QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt");
  const double cli = WholeProcessSeconds(QStringLiteral(RASTREL_BIN_DIR "/rastrel-cli"),
                                         {"transform", "--catalogue", catalogue, "1992", "2000/6"}, northEast,
                                         work.filePath(QStringLiteral("cli.txt")));
  // Both definitions are written out here, while rastrel-cli takes its own from the catalogue by
  // name. They must stay equal to the catalogue's, or the two programs would do different work.
  const QString from = QStringLiteral(
      "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 "
      "+units=m +no_defs");
  const QString to = QStringLiteral(
      "+proj=tmerc +lat_0=0 +lon_0=18 +k=0.999923 +x_0=6500000 +y_0=0 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m "
      "+no_defs");
  // Each "+key=value" part has to be an argument of its own, hence the split at spaces. "+to" ends
  // the source definition and starts the target's.
  const QStringList args = QStringList{"-f", "%.4f"} + from.split(u' ') + QStringList{"+to"} + to.split(u' ');
  const double proj = WholeProcessSeconds(cs2cs, args, eastNorth, work.filePath(QStringLiteral("cs2cs.txt")));
  // Besides the -1 of a failure this catches a time of 0, which cannot be divided by.
  if (cli <= 0 || proj <= 0) {
    std::printf("rastrel-cli transform or cs2cs failed\n");
    return;
  }
  std::printf("1 000 000 points, whole process: rastrel-cli transform %.3f s, cs2cs %.3f s, ratio %.2f (goal <= 1.1)\n",
              cli, proj, cli / proj);
}

}  // namespace
}  // namespace rastrel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The catalogue must be in place before the benchmarks run, since both kinds look their systems
  // up by name.
  if (!rastrel::UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"))) {
    std::fprintf(stderr, "crs_bench: shipped catalogue not found\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints nothing when either speed is missing, for example when a filter left one benchmark out.
  // These are speeds, so higher is better: 5 million points/s against 10 million gives 0.50. The
  // cs2cs comparison divides times, so there lower is better.
  const auto ratio = [&](const char* engine, const char* proj, const char* what, const char* goal) {
    const double e = reporter.Speed(engine), p = reporter.Speed(proj);
    if (e <= 0 || p <= 0) return;
    std::printf("%-44s engine %.0f points/s, plain PROJ %.0f points/s, engine/PROJ speed %.2f (goal %s)\n", what,
                e, p, e / p, goal);
  };
  ratio("BM_Engine_2000_6_to_Utm", "BM_PlainProj_2000_6_to_Utm", "2000/6 -> UTM 34N (pivot + PROJ):", ">= 0.50");
  ratio("BM_Engine_1992_to_2000_7", "BM_PlainProjTmerc_1992_to_2000_7", "1992 -> 2000/7 (built-in):", ">= 1.00");
  rastrel::CompareWithCs2cs();
  benchmark::Shutdown();
  return 0;
}
