// The 1965 correction tables "kor65.txt": parsed, and every table found
// applied to a point.
#include "crs/Correction1965.h"
#include "platform/Codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rastrel::T1965CorrectionSet set;
  QString error;
  if (!rastrel::Parse1965Corrections(rastrel::DecodeText(bytes), &set, &error)) {
    if (error.isEmpty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  for (int zone = 1; zone <= 5; ++zone)
    for (int direction = 1; direction <= 2; ++direction)
      if (const rastrel::T1965Correction* t = set.Find(zone, direction)) {
        double north = 5500000, east = 4600000;
        rastrel::Apply1965Table(*t, north, east);
      }
  return 0;
}
