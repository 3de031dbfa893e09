// The first byte chooses the format; the rest is the file.
#include "fuzz/FuzzSupport.h"
#include "imaging/ImageProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"f.tif", "f.jpg", "f.png", "f.gif", "f.bmp"};
  const QString path = rastrel::fuzz::WriteInput(QString::fromLatin1(kNames[data[0] % 5]), data + 1, size - 1);
  int width = 0, height = 0;
  if (rastrel::ProbeImageSize(path, &width, &height) && (width <= 0 || height <= 0)) __builtin_trap();
  return 0;
}
