// A tile of the 1992 system (256 × 256 pixels over 200 m, and 2048 × 2048
// over 1600 m, PNG with a world file) warped north-up into a 2000 zone 7
// drawing onto the same grid: our warp (WarpNorthUp: GDAL's warper with the
// coordinate engine's points) against gdalwarp with the same grid,
// resampling and output, both in process (GDALWarp, the library behind the
// program) and as the program. Each prints its time per tile; the ratios
// to gdalwarp follow (goal <= 1).
//
//   build/bin/warp_bench
#include <benchmark/benchmark.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "acquisition/NorthUp.h"
#include "acquisition/Placement.h"
#include "bench/RatioReporter.h"
#include "crs/Catalogue.h"
#include "raster/WorldFile.h"
#include "services/ServiceDefinition.h"

namespace {

using namespace rastrel;

// Set in main before the benchmarks run. Small and Large write their tiles below it on first use,
// so calling them earlier would build paths from an empty folder name.
QString g_work;

// The source file and its plan together with the output grid worked out from them. Our warp is
// given the plan, gdalwarp is given the grid as arguments, and both therefore aim at the same
// output pixels.
struct Tile {
  TPlannedRaster plan;
  TNorthUpGrid grid;
  int pixels = 0;
};

// A colourful tile with its world file, planned as the fetch pipeline plans it.
Tile MakeTile(int pixels, double ground) {
  Tile t;
  t.pixels = pixels;
  QImage image(pixels, pixels, QImage::Format_RGB888);
  // Each channel runs at its own pace, so neighbouring pixels differ and a misplaced sample shows.
  // Pixel (40, 20) gets red 280 % 256 = 24, green 260 % 256 = 4 and blue 40 ^ 20 = 60.
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
  const QString file = g_work + QStringLiteral("/tile_%1.png").arg(pixels);
  image.save(file);
  TMapService service;
  service.ServiceName = QStringLiteral("WMS");
  service.ServiceCrs = QStringLiteral("1992");
  TPlannedRaster& p = t.plan;
  p.Request.TileMode = false;
  p.Request.MinX = 639000;
  p.Request.MinY = 489000;
  // Both tiles keep one ground resolution: 200 m / 256 and 1600 m / 2048 are each 0.78125 m per
  // pixel. The two sizes thus differ in the amount of work, not in scale.
  p.Request.W = p.Request.H = ground;
  PlaceRectangle(service, QStringLiteral("2000/7"), p.Request, &p.Placement);
  p.Pixels = {pixels, pixels};
  p.FileName = file;
  p.ServiceCrs = QStringLiteral("1992");
  p.DrawingCrs = QStringLiteral("2000/7");
  TRas original;
  original.X = p.Request.MinX;
  original.Y = p.Request.MinY;
  original.Width = original.Height = ground;
  original.PixelWidth = original.PixelHeight = pixels;
  original.FileName = file;
  WriteWorldFile(original);  // in the 1992 system, for gdalwarp
  // Comes last because the grid is derived from the plan, whose request, placement, size and
  // systems have to be filled in by then.
  NorthUpGridOf(p, pixels, pixels, &t.grid);
  return t;
}

// Built on the first call and shared by the three benchmarks of this size. The call is an argument
// of the benchmark body, so drawing and saving the tile happens before the timed loop starts.
Tile& Small() {
  static Tile t = MakeTile(256, 200);
  return t;
}
Tile& Large() {
  static Tile t = MakeTile(2048, 1600);
  return t;
}

// Source and output stay the last two arguments, because GdalInProcess takes them off by position.
// Giving both -te (min x, min y, max x, max y) and -ts fixes the grid completely, leaving gdalwarp
// no choice of extent or resolution.
QStringList GdalwarpArgs(const Tile& t, const QString& out) {
  const TNorthUpGrid& g = t.grid;
  // Fixed notation with six decimals. The default format of QString::number keeps six significant
  // digits, which would round a northing of several million metres to tens of metres.
  const auto n = [](double v) { return QString::number(v, 'f', 6); };
  return {"-q",
          "-overwrite",
          "-s_srs",
          "EPSG:2180",
          "-t_srs",
          "EPSG:2178",
          "-te",
          n(g.MinX),
          n(g.MaxY - g.Height * g.Pixel),
          n(g.MinX + g.Width * g.Pixel),
          n(g.MaxY),
          "-ts",
          QString::number(g.Width),
          QString::number(g.Height),
          "-r",
          "near",
          "-dstalpha",
          "-of",
          "PNG",
          t.plan.FileName,
          out};
}

void Ours(benchmark::State& state, Tile& t) {
  for (auto _ : state) {
    TRas warped;
    // Reading the source is part of the measured work here, as it is in the two gdalwarp
    // benchmarks.
    if (!WarpNorthUp(t.plan, t.pixels, t.pixels, &warped)) {
      state.SkipWithError("warp failed");
      return;
    }
  }
  // One item is one tile, so the reporter's speed is tiles per second and main gets milliseconds
  // as 1000 / speed: 40 tiles per second are 25 ms.
  state.SetItemsProcessed(state.iterations());
}

void GdalInProcess(benchmark::State& state, Tile& t) {
  const QString out = g_work + QStringLiteral("/gdal_%1.png").arg(t.pixels);
  QStringList args = GdalwarpArgs(t, out);
  // The two calls drop the output and then the source, which GDALWarp takes as parameters of its
  // own.
  args.removeLast();
  args.removeLast();
  args.removeAll(QStringLiteral("-overwrite"));
  args.removeAll(QStringLiteral("-q"));
  char** argv = nullptr;
  // CSLAddString copies the string and may move the list, so the temporary UTF-8 text can go and
  // the returned pointer has to be kept.
  for (const QString& a : args) argv = CSLAddString(argv, a.toUtf8().constData());
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(argv, nullptr);
  CSLDestroy(argv);
  for (auto _ : state) {
    // Opened at every run as ours is: the file is read and decoded each time.
    GDALDatasetH src = GDALOpen(QFile::encodeName(t.plan.FileName).constData(), GA_ReadOnly);
    int usageError = 0;
    GDALDatasetH dst =
        src ? GDALWarp(QFile::encodeName(out).constData(), nullptr, 1, &src, options, &usageError) : nullptr;
    if (src) GDALClose(src);
    // Leaves the loop with break, not return, so that the options are still freed below.
    if (!dst) {
      state.SkipWithError("GDALWarp failed");
      break;
    }
    // Closing completes the output file, so it belongs inside the timed loop.
    GDALClose(dst);
  }
  GDALWarpAppOptionsFree(options);
  state.SetItemsProcessed(state.iterations());
}

void GdalProgram(benchmark::State& state, Tile& t) {
  const QString gdalwarp = QStandardPaths::findExecutable(QStringLiteral("gdalwarp"));
  if (gdalwarp.isEmpty()) {
    state.SkipWithError("gdalwarp is not installed");
    return;
  }
  const QStringList args = GdalwarpArgs(t, g_work + QStringLiteral("/prog_%1.png").arg(t.pixels));
  for (auto _ : state) {
    QProcess p;
    p.start(gdalwarp, args);
    // Also false when the program could not be started. The limit is two minutes for one tile, and
    // the measured time includes starting the process.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      state.SkipWithError("gdalwarp failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Ours256(benchmark::State& s) { Ours(s, Small()); }
void BM_GdalWarp256(benchmark::State& s) { GdalInProcess(s, Small()); }
void BM_GdalwarpProgram256(benchmark::State& s) { GdalProgram(s, Small()); }
void BM_Ours2048(benchmark::State& s) { Ours(s, Large()); }
void BM_GdalWarp2048(benchmark::State& s) { GdalInProcess(s, Large()); }
void BM_GdalwarpProgram2048(benchmark::State& s) { GdalProgram(s, Large()); }

// Wall time is used because the work of a child process does not show in this process's own CPU
// time. The function names end in the tile size, from which main builds the names it looks up.
BENCHMARK(BM_Ours256)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalWarp256)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalwarpProgram256)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours2048)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalWarp2048)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalwarpProgram2048)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
  // Read when the application object is constructed, so it has to be set before that; it lets the
  // benchmark run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir work;
  g_work = work.path();
  if (!UseCatalogueFile(QStringLiteral(RASTREL_SOURCE_DIR "/data/Transf/proj.txt"))) {
    std::fprintf(stderr, "warp_bench: cannot read the catalogue\n");
    return 1;
  }
  GDALAllRegister();
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* size : {"256", "2048"}) {
    const double ours = reporter.Speed(std::string("BM_Ours") + size);
    const double lib = reporter.Speed(std::string("BM_GdalWarp") + size);
    const double prog = reporter.Speed(std::string("BM_GdalwarpProgram") + size);
    // Speeds are inverse times, so the time ratio ours / theirs is their speed over ours: 40 tiles
    // per second against 50 gives 50 / 40 = 1.25, that is 25 ms against 20 ms. A benchmark without
    // a speed is left out, which also avoids dividing by zero.
    if (ours > 0 && lib > 0)
      std::printf("%s x %s: ours %.2f ms, GDALWarp %.2f ms, time ratio ours / GDALWarp %.3f (goal <= 1)\n", size, size,
                  1000 / ours, 1000 / lib, lib / ours);
    if (ours > 0 && prog > 0)
      std::printf("%s x %s: gdalwarp program %.2f ms, time ratio ours / gdalwarp program %.3f (goal <= 1)\n", size,
                  size, 1000 / prog, prog / ours);
  }
  benchmark::Shutdown();
  return 0;
}
