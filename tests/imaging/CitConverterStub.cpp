// Stands in for the CIT converter library of the surveying program, which
// exists only on Windows: converts by writing a small Windows bitmap, or
// does what the environment variable RASTREL_CIT_STUB_MODE says ("fail":
// an error result, "nothing": success without an output file).
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int32_t C2BConvert(const char16_t* source,
                                                                      const char16_t* target) {
  const char* mode = std::getenv("RASTREL_CIT_STUB_MODE");
  if (mode && std::strcmp(mode, "fail") == 0) return static_cast<int32_t>(0x80004005u);
  if (mode && std::strcmp(mode, "nothing") == 0) return 0;
  if (!source) return static_cast<int32_t>(0x80004003u);
  QImage image(17, 9, QImage::Format_RGB888);
  image.fill(Qt::red);
  return image.save(QString::fromUtf16(target), "BMP") ? 0 : static_cast<int32_t>(0x80004005u);
}
