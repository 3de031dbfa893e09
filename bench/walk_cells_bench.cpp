// The rectangle walk's cost per cell for a service in degrees under a
// drawing in metres, against a service in the drawing's own metres: a
// 1 km rectangle of the 1992 system walked against a 0.002° WMS
// (EPSG:4326) and against a 200 m WMS of the 1992 system. The walk used to
// step by half a cell in drawing units (a millimetre for the degree
// service); it takes its cells from the service's grid now, so a cell costs
// about the same in both. Each walk plans every cell as `rastrel-cli plan`
// does (placement, address, file name), and alone.
//
// Beside it, the skip of a second walk over the same area: the look-up of
// a raster already attached in a list of 400 and of 6 400 rasters, through
// the index of names and by the plain scan of the list.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "acquisition/AttachedIndex.h"
#include "acquisition/FetchRaster.h"
#include "acquisition/RasterPlan.h"
#include "acquisition/RectangleWalk.h"
#include "bench/RatioReporter.h"
#include "crs/Catalogue.h"
#include "crs/TransformEngine.h"
#include "services/ServiceDefinition.h"

namespace rastrel {
namespace {

const char kDrawing[] = "1992";
// East and north of the rectangle's corners, 1 km apart.
constexpr double kEast1 = 642000, kNorth1 = 492000, kSide = 1000;

TMapService Wms(const QString& code, double cell) {
  TMapService s;
  s.ServiceName = QStringLiteral("WMS");
  s.ServerUrl = QStringLiteral("http://maps.example/wms");
  s.ServerUrlParams = QStringLiteral("VERSION=1.1.1&SRS=EPSG:%1&LAYERS=a").arg(code);
  s.Projection = QStringLiteral("EPSG:") + code;
  s.Extension = QStringLiteral("png");
  s.FileNameTemplate = QStringLiteral("W_$wy_$wx");
  s.SizeX = s.SizeY = s.TileSizeX = s.TileSizeY = cell;
  s.BlockSizeX = s.BlockSizeY = 1000;
  s.ServiceCrs = SystemNameForCode(code);
  return s;
}

// 0: the 0.002° WMS, 1: the 200 m WMS.
TMapService ServiceOf(int which) {
  return which == 0 ? Wms(QStringLiteral("4326"), 0.002) : Wms(QStringLiteral("2180"), 200);
}
const char* kNames[] = {"0.002 degree WMS", "200 m WMS"};

void Walk(benchmark::State& state, bool plan) {
  const TMapService service = ServiceOf(static_cast<int>(state.range(0)));
  const QString drawing = QString::fromLatin1(kDrawing);
  const TSamplingGrid grid = SamplingGrid(service, kEast1, kNorth1, kEast1 + kSide, kNorth1 + kSide);
  long long cells = 0, walked = 0;
  for (auto _ : state) {
    cells = 0;
    TWalkCallbacks callbacks;
    callbacks.FetchCell = [&](const TTileIndex& cell) {
      ++cells;
      if (!plan) return true;
      TRasterRequest request;
      request.Column = cell.Column;
      request.Row = cell.Row;
      TPlannedRaster planned;
      return PlanRaster(service, drawing, QStringLiteral("/tmp"), request, &planned);
    };
    if (WalkRectangle(service, drawing, grid, callbacks) != WalkEnd::Completed)
      state.SkipWithError("walk did not complete");
    walked += cells;
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.SetItemsProcessed(walked);
}

void BM_WalkAndPlan(benchmark::State& state) { Walk(state, true); }
void BM_WalkOnly(benchmark::State& state) { Walk(state, false); }

// range(0): rasters listed; range(1): 1 through the index, 0 by the scan.
void BM_AttachedLookup(benchmark::State& state) {
  std::vector<TRas> list(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < list.size(); ++i) list[i].FileName = QStringLiteral("/maps/OP_%1_%2.png").arg(i).arg(i * 7);
  TAttachedIndex index;
  long long looked = 0;
  size_t i = 0;
  for (auto _ : state) {
    const QString& name = list[i++ % list.size()].FileName;
    benchmark::DoNotOptimize(state.range(1) ? index.Contains(list, name) : IsRasterAttached(list, name));
    ++looked;
  }
  state.SetItemsProcessed(looked);
}

BENCHMARK(BM_AttachedLookup)->Args({400, 1})->Args({6400, 1})->Args({400, 0})->Args({6400, 0})->MinTime(0.5);
BENCHMARK(BM_WalkAndPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_WalkOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace rastrel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!rastrel::UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"))) {
    std::fprintf(stderr, "walk_cells_bench: shipped catalogue not found\n");
    return 1;
  }
  rastrel::SetAutoAngles(true);
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_WalkAndPlan", "BM_WalkOnly"}) {
    double perCell[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const double speed = reporter.Speed(std::string(name) + "/" + std::to_string(i));
      if (speed > 0) perCell[i] = 1e6 / speed;
    }
    for (int i = 0; i < 2; ++i) {
      if (perCell[i] <= 0) continue;
      const rastrel::TMapService s = rastrel::ServiceOf(i);
      const long long cells = rastrel::CountWalkCells(
          s, QString::fromLatin1(rastrel::kDrawing),
          rastrel::SamplingGrid(s, rastrel::kEast1, rastrel::kNorth1, rastrel::kEast1 + rastrel::kSide,
                                rastrel::kNorth1 + rastrel::kSide));
      std::printf("%s, 1 km in \"1992\", %s: %lld cells, %.3f us per cell\n", name + 3, rastrel::kNames[i], cells,
                  perCell[i]);
    }
    // The goal is on the walk as `plan` and the window meet it; the walk
    // alone shows its own share (carrying the outline and ordering the
    // cells, where the 200 m grid lies square to the rectangle).
    if (perCell[0] > 0 && perCell[1] > 0 && name == std::string("BM_WalkAndPlan"))
      std::printf("%s: time per cell, 0.002 degree WMS / 200 m WMS = %.2f (goal: at most 2)\n", name + 3,
                  perCell[0] / perCell[1]);
  }
  for (int indexed : {1, 0}) {
    const double small = reporter.Speed("BM_AttachedLookup/400/" + std::to_string(indexed));
    const double large = reporter.Speed("BM_AttachedLookup/6400/" + std::to_string(indexed));
    if (small > 0 && large > 0)
      std::printf("attached look-up %s: %.3f us at 400 rasters, %.3f us at 6400, ratio %.2f%s\n",
                  indexed ? "through the index" : "by scanning the list", 1e6 / small, 1e6 / large, small / large,
                  indexed ? " (goal: about 1)" : "");
  }
  return 0;
}
