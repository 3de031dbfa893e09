// LibreCAD reads a one-image DXF file and finds its image by the path
// relative to the drawing, also after the folder was moved: the drawing it
// prints (its console printer, fitted to the page) holds the image's
// pixels, and without the image beside it does not.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "raster/RasterDxf.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// The size of the PDF LibreCAD prints of `dxf` (beside it, named after
// it); -1 when it fails.
qint64 PrintedSize(const QString& librecad, const QString& dxf) {
  const QString pdf = dxf.chopped(4) + QStringLiteral(".pdf");
  QFile::remove(pdf);
  QProcess printer;
  printer.setWorkingDirectory(QFileInfo(pdf).absolutePath());
  printer.setProcessChannelMode(QProcess::MergedChannels);
  printer.start(librecad, {QStringLiteral("dxf2pdf"), QStringLiteral("--fit"), dxf});
  // On a file it cannot read the printer never finishes.
  const bool finished = printer.waitForFinished(60000);
  if (!finished) printer.kill();
  const QByteArray log = printer.readAll();
  EXPECT_TRUE(finished && log.contains("DONE")) << log.toStdString();
  return finished ? QFileInfo(pdf).size() : -1;
}

TEST(RasterDxfInLibreCad, FindsTheImageBesideTheMovedDrawing) {
  const QString librecad = QStandardPaths::findExecutable(QStringLiteral("librecad"));
  if (librecad.isEmpty()) GTEST_SKIP() << "librecad is not installed";
  const QString folder = test::MakeTempFolder(QStringLiteral("librecad"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/maps")));
  // Noise, so that the pixels in the PDF cannot be compressed away.
  QImage noise(400, 200, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xff000000u);
  ASSERT_TRUE(noise.save(folder + QStringLiteral("/maps/Tile_7.png")));
  // Far from the origin and turned, as a tile of the 1992 system is.
  ASSERT_TRUE(WriteRasterDxf(folder + QStringLiteral("/maps/Tile_7.dxf"), folder + QStringLiteral("/maps/Tile_7.png"),
                             400, 200, 637000.25, 486000.5, 200, 100, 0.2));
  ASSERT_TRUE(QDir().rename(folder + QStringLiteral("/maps"), folder + QStringLiteral("/sent")));
  const QString dxf = folder + QStringLiteral("/sent/Tile_7.dxf");
  const qint64 withImage = PrintedSize(librecad, dxf);
  ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/sent/Tile_7.png")));
  const qint64 without = PrintedSize(librecad, dxf);
  ASSERT_GT(without, 0);
  // 400 × 200 pixels of noise stay well over 50 kB in any PDF.
  EXPECT_GT(withImage, without + 50000) << withImage << " bytes with the image, " << without << " without";
}

}  // namespace
}  // namespace rastrel
