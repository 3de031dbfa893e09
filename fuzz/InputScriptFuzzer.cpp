// The reference host's input scripts (--input-file, QueueInput on the bus)
// and the points typed in its command line (the window, TypeLine on the bus).
#include <cmath>

#include "tools/cadhost/InputQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QList<rastrel::cadhost::InputEvent> events;
  QString error;
  if (rastrel::cadhost::ParseInputScript(text, &events, &error)) {
    for (const auto& e : events) (void)rastrel::cadhost::DescribeEvent(e);
  } else if (error.isEmpty()) {
    __builtin_trap();  // a refusal always says why
  }
  double x = 0, y = 0, z = 0;
  // A point taken is a finite point.
  if (rastrel::cadhost::ParseTypedPoint(text, &x, &y, &z) &&
      !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)))
    __builtin_trap();
  return 0;
}
