// The world file beside an image whose pixel size is known, so that the
// text alone is read; the text parser is run on the bytes directly too.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "raster/WorldFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  long double values[6];
  rastrel::ParseWorldFileText(bytes, values);
  const QString world = rastrel::fuzz::WriteInput(QStringLiteral("f.pgw"), data, size);
  rastrel::TRas ras;
  ras.FileName = world.left(world.size() - 3) + QStringLiteral("png");
  ras.PixelWidth = 640;
  ras.PixelHeight = 480;
  if (rastrel::ReadWorldFile(ras) == 1) {
    // Whatever was read gives a placement that can be written back.
    rastrel::TRas copy = ras;
    (void)rastrel::WorldFileText(copy);
  }
  return 0;
}
