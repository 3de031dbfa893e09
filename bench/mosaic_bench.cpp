// The mosaic of a run: 40 × 40 PNG tiles of 256 pixels (200 m each, world
// files beside them) joined into one DEFLATE COG with overviews by the
// mosaic output, against GDAL's programs on the same tiles: gdalbuildvrt,
// then gdal_translate -of COG. Prints both times and their ratio (goal
// <= 1.0), then the peak memory of a mosaic of 1,600 tiles against one of
// 100 (each in a process of its own; goal <= 1.5).
//
//   build/bin/mosaic_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/RatioReporter.h"
#include "imaging/MosaicOutput.h"
#include "raster/WorldFile.h"

namespace {

using namespace rastrel;

constexpr int kSide = 40;  // tiles across and down
constexpr int kPixels = 256;
constexpr double kGround = 200;

QString g_work;
QStringList g_tiles;

void MakeTiles(const QString& folder, int side) {
  QDir().mkpath(folder);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      QImage image(kPixels, kPixels, QImage::Format_RGB888);
      for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x)
          image.setPixel(x, y, qRgb((x + c * 37) % 256, (y + r * 53) % 256, ((x / 16) ^ (y / 16)) * 16 % 256));
      const QString file = folder + QStringLiteral("/T_%1_%2.png").arg(c).arg(r);
      image.save(file);
      TRas ras;
      ras.FileName = file;
      ras.X = 639000 + c * kGround;
      ras.Y = 489000 + (side - 1 - r) * kGround;
      ras.Width = ras.Height = kGround;
      ras.PixelWidth = ras.PixelHeight = kPixels;
      WriteWorldFile(ras);
      g_tiles << file;
    }
}

TOutputRaster OutputOf(int index, int side) {
  const int c = index % side, r = index / side;
  TOutputRaster out;
  out.FileName = QDir(g_work + QStringLiteral("/tiles")).filePath(QStringLiteral("T_%1_%2.png").arg(c).arg(r));
  out.PixelWidth = out.PixelHeight = kPixels;
  out.HasMapRect = true;
  out.MapMinX = 639000 + c * kGround;
  out.MapMinY = 489000 + (side - 1 - r) * kGround;
  out.MapWidth = out.MapHeight = kGround;
  return out;
}

// The first side × side tiles of the 40 × 40 into `target`.
bool JoinTiles(int side, const QString& target) {
  TMosaicOptions options;
  options.MosaicFile = target;
  MosaicOutput mosaic(options);
  QString error;
  bool ok = mosaic.Begin(&error);
  for (int r = 0; ok && r < side; ++r)
    for (int c = 0; ok && c < side; ++c) {
      TOutputRaster out = OutputOf(r * kSide + c, kSide);
      out.MapMinY -= (kSide - side) * kGround;  // rows from the top of the smaller square
      ok = mosaic.Accept(out, &error);
    }
  ok = ok && mosaic.End(&error);
  if (!ok) std::fprintf(stderr, "mosaic_bench: %s\n", error.toUtf8().constData());
  return ok;
}

void BM_Mosaic1600(benchmark::State& state) {
  for (auto _ : state)
    if (!JoinTiles(kSide, g_work + QStringLiteral("/ours.tif"))) {
      state.SkipWithError("the mosaic failed");
      return;
    }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

bool RunProgram(const QString& name, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(name);
  if (program.isEmpty()) return false;
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_GdalBuildVrtTranslate1600(benchmark::State& state) {
  const QString list = g_work + QStringLiteral("/tiles.txt");
  QFile f(list);
  f.open(QIODevice::WriteOnly);
  f.write(g_tiles.join(u'\n').toUtf8());
  f.close();
  for (auto _ : state) {
    const QString vrt = g_work + QStringLiteral("/gdal.vrt"), cog = g_work + QStringLiteral("/gdal.tif");
    QFile::remove(cog);
    if (!RunProgram(QStringLiteral("gdalbuildvrt"), {"-q", "-overwrite", "-input_file_list", list, vrt}) ||
        !RunProgram(QStringLiteral("gdal_translate"),
                    {"-q", "-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "BIGTIFF=IF_SAFER", vrt, cog})) {
      state.SkipWithError("gdalbuildvrt or gdal_translate failed (gdal-bin installed?)");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_Mosaic1600)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalBuildVrtTranslate1600)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Peak resident memory in kB of this program making a mosaic of side × side
// tiles, in a process of its own.
long PeakOf(const QString& self, int side) {
  QProcess p;
  p.start(self, {QStringLiteral("--peak"), QString::number(side), g_work});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) return 0;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLong();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--peak") {
    QCoreApplication app(argc, argv);
    g_work = QString::fromLocal8Bit(argv[3]);
    const int side = QByteArray(argv[2]).toInt();
    if (!JoinTiles(side, g_work + QStringLiteral("/peak_%1.tif").arg(side))) return 1;
    // VmHWM, not getrusage: Linux keeps ru_maxrss across exec, so it would
    // show the parent's peak.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) std::printf("%ld\n", line.mid(6).trimmed().split(' ').value(0).toLong());
    return 0;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir work;
  g_work = work.path();
  MakeTiles(g_work + QStringLiteral("/tiles"), kSide);
  benchmark::Initialize(&argc, argv);
  rastrel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Speed("BM_Mosaic1600"), gdal = reporter.Speed("BM_GdalBuildVrtTranslate1600");
  std::printf("\nmosaic of 1,600 tiles: time against gdalbuildvrt + gdal_translate -of COG %.2f (goal <= 1.0)\n",
              ours > 0 && gdal > 0 ? gdal / ours : 0.0);
  const QString self = QCoreApplication::applicationFilePath();
  const long small = PeakOf(self, 10), large = PeakOf(self, kSide);
  std::printf("peak memory: 100 tiles %ld kB, 1,600 tiles %ld kB, ratio %.2f (goal <= 1.5)\n", small, large,
              small > 0 ? double(large) / small : 0.0);
  return 0;
}
