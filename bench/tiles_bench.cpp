// The rectangle walk with the drawing in "1992" and the service in
// geographic degrees: the sampling counts use the tile size in degrees
// against a rectangle in metres, so a few metres give a million sample
// points in a handful of cells. Every point is carried into the service's
// system, so the baseline is PROJ's own proj_trans over the same points.
// The walk asks for the break marker as the program's walk does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include <proj.h>

#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "acquisition/Workflows.h"
#include "bench/RatioReporter.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "services/ServiceDefinition.h"

namespace rastrel {
namespace {

// 5 m × 5 m against tiles of 0.01°: 1000 steps each way, 1 002 001 points.
// The drawing in "1992" (national formulas, then PROJ from the pivot) as the
// task has it, and in "Google Projection" (PROJ alone) to show the walk's
// own share.
struct DrawingCase {
  const char* system;
  double north1, east1;
};
const DrawingCase kDrawings[] = {{"1992", 486000, 637000}, {"Google Projection", 6842000, 2338000}};

TMapService GeographicService() {
  TMapService s;
  s.ServiceName = QStringLiteral("WMS");
  s.ServerUrl = QStringLiteral("http://maps.example/wms");
  s.ServerUrlParams = QStringLiteral("VERSION=1.3.0&CRS=EPSG:4326&LAYERS=a");
  s.Projection = QStringLiteral("EPSG:4326");
  s.Extension = QStringLiteral("png");
  s.FileNameTemplate = QStringLiteral("G_$wy_$wx");
  s.SizeX = s.SizeY = s.TileSizeX = s.TileSizeY = 0.01;
  s.BlockSizeX = s.BlockSizeY = 1000;
  s.ServiceCrs = SystemNameForCode(QStringLiteral("4326"));
  return s;
}

TSamplingGrid Grid(const TMapService& s, const DrawingCase& d) {
  return SamplingGrid(s, d.east1, d.north1, d.east1 + 5, d.north1 + 5);
}

void BM_ProjTransLoop(benchmark::State& state) {
  const DrawingCase& d = kDrawings[state.range(0)];
  const TMapService service = GeographicService();
  const TSamplingGrid g = Grid(service, d);
  QString source, target;
  if (state.range(0) == 0) FindSystemDefinition(QString::fromUtf8(d.system), &source);
  else source = GoogleProjectionDefinition();
  FindSystemDefinition(service.ServiceCrs, &target);
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(ctx, source.toLatin1().constData(), target.toLatin1().constData(), nullptr);
  PJ* p = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
  if (raw) proj_destroy(raw);
  if (!p) {
    state.SkipWithError("PROJ could not create the transformation");
    proj_context_destroy(ctx);
    return;
  }
  long long points = 0;
  for (auto _ : state) {
    double sum = 0;
    for (int r = 0; r <= g.Ny; ++r)
      for (int c = 0; c <= g.Nx; ++c) {
        const PJ_COORD out = proj_trans(p, PJ_FWD, proj_coord(g.X1 + c * g.StepX, g.Y1 + r * g.StepY, 0, 0));
        sum += out.xy.x;
      }
    benchmark::DoNotOptimize(sum);
    points += g.Points();
  }
  state.counters["points"] = static_cast<double>(g.Points());
  state.SetItemsProcessed(points);
  proj_destroy(p);
  proj_context_destroy(ctx);
}

void BM_RectangleWalk(benchmark::State& state) {
  const DrawingCase& d = kDrawings[state.range(0)];
  const QString drawing = QString::fromUtf8(d.system);
  const TMapService service = GeographicService();
  const TSamplingGrid g = Grid(service, d);
  long long points = 0;
  int cells = 0;
  const QString breakMarker = BreakMarkerFile();
  for (auto _ : state) {
    cells = 0;
    TWalkCallbacks callbacks;
    callbacks.BreakRequested = [&] { return QFileInfo::exists(breakMarker); };
    callbacks.FetchCell = [&](const TTileIndex& cell) {
      TRasterRequest request;
      request.Column = cell.Column;
      request.Row = cell.Row;
      TPlannedRaster plan;
      ++cells;
      return PlanRaster(service, drawing, QStringLiteral("/tmp"), request, &plan);
    };
    long long visited = 0;
    if (WalkRectangle(service, drawing, g, callbacks, &visited) != WalkEnd::Completed)
      state.SkipWithError("walk did not complete");
    points += visited;
  }
  state.counters["points"] = static_cast<double>(g.Points());
  state.counters["cells"] = cells;
  state.SetItemsProcessed(points);
}

BENCHMARK(BM_ProjTransLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RectangleWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace
}  // namespace rastrel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!rastrel::UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"))) {
    std::fprintf(stderr, "tiles_bench: shipped catalogue not found\n");
    return 1;
  }
  rastrel::SetAutoAngles(true);
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i) + "/min_time:2.000";
    const double proj = reporter.Speed("BM_ProjTransLoop" + arg);
    const double walk = reporter.Speed("BM_RectangleWalk" + arg);
    if (proj > 0 && walk > 0)
      std::printf("drawing in \"%s\": rectangle walk %.0f sample points/s, plain proj_trans %.0f points/s, "
                  "walk/proj = %.2f (goal: at least 0.50)\n",
                  rastrel::kDrawings[i].system, walk, proj, walk / proj);
  }
  benchmark::Shutdown();
  return 0;
}
