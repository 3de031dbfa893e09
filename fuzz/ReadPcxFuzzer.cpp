/*
 * Feeds the input to the PCX reader as a file and traps when a successful read leaves a null
 * image.
 */
#include <QImage>

#include "fuzz/FuzzSupport.h"
#include "imaging/PcxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = rastrel::fuzz::WriteInput(QStringLiteral("f.pcx"), data, size);
  QImage image;
  QString error;
  if (rastrel::ReadPcx(path, &image, &error) && image.isNull()) __builtin_trap();
  return 0;
}
