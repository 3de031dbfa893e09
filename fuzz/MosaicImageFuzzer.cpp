// A downloaded image joined into a mosaic: the first byte chooses the
// format (PNG, JPEG, TIFF), the rest is the file, handed twice side by side
// as two rasters of a run. Whatever the bytes, the mosaic ends with a
// result or a message and no crash. Images whose header says they are
// large are passed over, as for the north-up warp.
#include "fuzz/FuzzSupport.h"
#include "imaging/ImageProbe.h"
#include "imaging/MosaicOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"m.png", "m.jpg", "m.tif"};
  const QString name = QString::fromLatin1(kNames[data[0] % 3]);
  const QString path = rastrel::fuzz::WriteInput(name, data + 1, size - 1);
  int width = 0, height = 0;
  if (!rastrel::ProbeImageSize(path, &width, &height) || width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height > 128 * 128)
    return 0;
  rastrel::TMosaicOptions options;
  options.MosaicFile = path + QStringLiteral(".mosaic.tif");
  options.VrtFile = path + QStringLiteral(".vrt");
  rastrel::MosaicOutput mosaic(options);
  QString error;
  if (!mosaic.Begin(&error)) return 0;
  for (int i = 0; i < 2; ++i) {
    rastrel::TOutputRaster raster;
    raster.FileName = path;
    raster.PixelWidth = width;
    raster.PixelHeight = height;
    raster.HasMapRect = true;
    raster.MapMinX = i * width;
    raster.MapWidth = width;
    raster.MapHeight = height;
    if (!mosaic.Accept(raster, &error)) return 0;
  }
  mosaic.End(&error);
  return 0;
}
