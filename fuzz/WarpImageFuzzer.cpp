// A downloaded image laid out north-up: the first byte chooses the format
// (PNG, JPEG, TIFF), the rest is the file; the grid turns it by a few
// degrees. Whatever the bytes, the warp ends with a result and no crash.
// Images whose header says they are large are passed over: decoding them
// is GDAL's cost, not the warp's, and it would keep the runs shallow.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "imaging/ImageProbe.h"
#include "imaging/RasterWarp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"f.png", "f.jpg", "f.tif"};
  const QString name = QString::fromLatin1(kNames[data[0] % 3]);
  const QString path = rastrel::fuzz::WriteInput(name, data + 1, size - 1);
  int width = 0, height = 0;
  if (rastrel::ProbeImageSize(path, &width, &height) && static_cast<long long>(width) * height > 128 * 128) return 0;
  const double c = std::cos(0.05), s = std::sin(0.05);
  rastrel::TNorthUpGrid grid{0, 64, 1, 64, 64};
  rastrel::TWarpMapping mapping;
  mapping.ToSource = [c, s](int n, double* x, double* y, int*) {
    for (int i = 0; i < n; ++i) {
      const double u = c * x[i] + s * y[i], v = -s * x[i] + c * y[i];
      x[i] = u;
      y[i] = 64 - v;
    }
  };
  mapping.FromSource = [c, s](int n, double* x, double* y, int*) {
    for (int i = 0; i < n; ++i) {
      const double u = x[i], v = 64 - y[i];
      x[i] = c * u - s * v;
      y[i] = s * u + c * v;
    }
  };
  rastrel::WarpToNorthUp(path, path + QStringLiteral(".out.") + name.section(u'.', 1), grid, mapping);
  return 0;
}
