// The north-up warp's file: whole or not there. GDAL reports a failed write
// of some formats only through its error state (a TIFF on a full disk comes
// back as a dataset), so a full disk must fail the warp for every format.
#include "imaging/RasterWarp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>

#include "platform/AtomicFile.h"
#include "tests/support/NoSpaceLeft.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

// A turn of a few degrees about the grid's corner, in pixels of a 64² source.
TWarpMapping Turn() {
  const double c = std::cos(0.05), s = std::sin(0.05);
  TWarpMapping m;
  m.ToSource = [c, s](int n, double* x, double* y, int*) {
    for (int i = 0; i < n; ++i) {
      const double u = c * x[i] + s * y[i], v = -s * x[i] + c * y[i];
      x[i] = u;
      y[i] = 64 - v;
    }
  };
  m.FromSource = [c, s](int n, double* x, double* y, int*) {
    for (int i = 0; i < n; ++i) {
      const double u = x[i], v = 64 - y[i];
      x[i] = c * u - s * v;
      y[i] = s * u + c * v;
    }
  };
  return m;
}

QString Source(const QString& folder) {
  QImage image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x ^ y) * 4));
  const QString path = folder + "/source.png";
  EXPECT_TRUE(image.save(path));
  return path;
}

// Names of the folder's files, hidden ones too.
QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(RasterWarp, AFullDiskFailsTheWarpAndKeepsTheOldFile) {
  for (const char* name : {"north.tif", "north.png", "north.jpg"}) {
    SCOPED_TRACE(name);
    test::NoSpaceLeft disk;
    const QString source = Source(test::MakeTempFolder("warp-source"));
    const QString target = disk.Folder() + "/" + name;
    const TNorthUpGrid grid{0, 64, 1, 64, 64};
    QString error;
    ASSERT_TRUE(WarpToNorthUp(source, target, grid, Turn(), &error)) << error.toStdString();
    const QByteArray before = test::ReadFileBytes(target);
    disk.Fill();
    EXPECT_FALSE(WarpToNorthUp(source, target, {0, 64, 0.125, 512, 512}, Turn(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::ReadFileBytes(target), before);
    QStringList left = Files(disk.Folder());
    left.removeAll(".filler");
    EXPECT_EQ(left, QStringList{name});
  }
}

// The warp's temporary has the name the start-of-run sweep removes.
TEST(RasterWarp, TemporariesHaveTheNameTheSweepRemoves) {
  const QString folder = test::MakeTempFolder("names");
  for (const char* suffix : {".tmp", ".part", ".download"})
    EXPECT_TRUE(IsTemporaryName(QFileInfo(TempNameBeside(folder + "/P_1_north.png", suffix)).fileName())) << suffix;
  for (const char* name : {".P_1_north.12345678.png", "P_1.png.0123abcd.tmp", ".notes.txt", ".P.png.0123ABCD.tmp"})
    EXPECT_FALSE(IsTemporaryName(name)) << name;
  const QString source = Source(folder);
  ASSERT_TRUE(WarpToNorthUp(source, folder + "/P_1_north.png", {0, 64, 0.5, 128, 128}, Turn()));
  EXPECT_EQ(Files(folder), QStringList({"P_1_north.png", "source.png"}));
  // Leftovers of a killed run, old enough: the sweep takes exactly them.
  for (const char* name : {".P_1_north.png.0123abcd.tmp", ".P_2.png.89abcdef.download", ".3f2a.0000beef.part"}) {
    test::WriteFileBytes(folder + "/" + name, "x");
    QFile f(folder + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(RemoveLeftoverTemporaries(folder), 3);
  EXPECT_EQ(Files(folder), QStringList({"P_1_north.png", "source.png"}));
}

}  // namespace
}  // namespace rastrel
